#include "extras_location/extras_location.h"

#include "common/common.h"

static const char ExtrasKeyName[] = "TORB_EXTENSION_PATH";
static const char ExtrasKeyClass[] = "EXTRAS LOCATION";
static const char ExtrasValueName[] = "Extension path";
// A current directory holds at most MAX_PATH UTF-16 units with its terminator;
// in the ANSI code page each takes at most 3 bytes (UTF-8), 2 in a double-byte one.
static const DWORD DirectoryBufferSize = MAX_PATH * 3;
static const char DirectoryFailureText[] = "Failure getting current directory.\n\n";
static const char KeyFailureText[] = "Failure createing registry key.\n\n";

void RecordExtrasLocation()
{
    char directory[DirectoryBufferSize];
    DWORD length = GetCurrentDirectoryA(DirectoryBufferSize, directory);
    // 0 is a failure; a length that does not fit is the size needed, with nothing written.
    if (length == 0 || length >= DirectoryBufferSize) {
        ShowErrorBox(DirectoryFailureText);
        return;
    }

    HKEY key;
    DWORD disposition;
    // The class parameter is declared writable but only read.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, ExtrasKeyName, 0, const_cast<char*>(ExtrasKeyClass),
                        REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, &disposition)
        != ERROR_SUCCESS) {
        ShowErrorBox(KeyFailureText);
        return;
    }
    // Readers rely on the terminator being stored with the path.
    RegSetValueExA(key, ExtrasValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(directory), length + 1);
    RegFlushKey(key);
    RegCloseKey(key);
}
