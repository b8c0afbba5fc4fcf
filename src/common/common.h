// What the launcher's three parts share: the Windows API in its 8-bit form,
// the argument tail and the error box.
#pragma once

#include <windows.h>

// The launcher's command line after its own program name and the blanks that
// follow it. Passed on to the child byte for byte, never written to.
typedef const char* ArgumentTail;

// A modal error box titled "Error"; returns once the user dismisses it.
void ShowErrorBox(const char* text);
