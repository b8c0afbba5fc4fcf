// Settings from the environment, or elevated, from the machine's.
#include "windows/kit_settings.h"

#include "windows/processes.h"

#include <windows.h>

std::wstring KitSetting(const wchar_t* name)
{
    wchar_t value[64] = {};
    if (!IsElevated()) {
        DWORD length = GetEnvironmentVariableW(name, value, sizeof value / sizeof value[0]);
        return length < sizeof value / sizeof value[0] ? value : L"";
    }
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return L"";
    DWORD type = 0, size = sizeof value - sizeof value[0];
    LONG error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? value : L"";
}
