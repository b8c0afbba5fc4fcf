// What the kit knows of the launcher it tests: its child's two names, and
// the key it records its working directory in.
#pragma once

const char PrimaryName[] = "ovd-temp-pak-wx905.exe";
const char FallbackName[] = "pakwx905.EXE";
const char ExtrasKey[] = "TORB_EXTENSION_PATH";
