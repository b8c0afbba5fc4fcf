// The kit's own settings that an elevated run reads too: whether to wait for
// a key at the end, and the hang guard. Any program of the user's may set a
// variable for every later program, elevated ones too (setx), so elevated
// they come from the machine's environment alone (setx /m), which only
// administrators may change; else from this program's environment.
#pragma once

#include <string>

// The setting's value, empty where it is not set.
std::wstring KitSetting(const wchar_t* name);
