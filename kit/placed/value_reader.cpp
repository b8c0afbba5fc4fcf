// Reads the launcher's registry value as software beside it would, from a
// 64-bit process: through the 64-bit and the 32-bit registry views, in the
// ANSI form (its bytes in hexadecimal, terminator included) and the wide form
// (in UTF-8, or "(no terminator)" where the stored data lacks one). Writes
// them to the file named by LAUNCHER_TEST_OUTPUT.
#include <windows.h>

#include <cstdio>
#include <string>

static const char ExtrasKey[] = "TORB_EXTENSION_PATH";
static const char ValueName[] = "Extension path";

static HKEY OpenView(REGSAM view)
{
    HKEY key = nullptr;
    return RegOpenKeyExA(HKEY_CURRENT_USER, ExtrasKey, 0, KEY_QUERY_VALUE | view, &key) == ERROR_SUCCESS ? key
                                                                                                          : nullptr;
}

static std::string AnsiValue(REGSAM view)
{
    HKEY key = OpenView(view);
    if (key == nullptr)
        return "(no key)";
    unsigned char data[2048];
    DWORD size = sizeof data;
    std::string hex = "(no value)";
    if (RegQueryValueExA(key, ValueName, nullptr, nullptr, data, &size) == ERROR_SUCCESS) {
        hex.clear();
        for (DWORD i = 0; i < size; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", data[i]);
            hex += digits;
        }
    }
    RegCloseKey(key);
    return hex;
}

static std::string WideValue(REGSAM view)
{
    HKEY key = OpenView(view);
    if (key == nullptr)
        return "(no key)";
    wchar_t data[1024];
    DWORD size = sizeof data;
    std::string text = "(no value)";
    if (RegQueryValueExW(key, L"Extension path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size)
        == ERROR_SUCCESS) {
        size_t units = size / sizeof(wchar_t);
        if (units == 0 || data[units - 1] != L'\0')
            return "(no terminator)";
        char utf8[4096];
        int length = WideCharToMultiByte(CP_UTF8, 0, data, static_cast<int>(units - 1), utf8, sizeof utf8, nullptr,
                                         nullptr);
        text.assign(utf8, static_cast<size_t>(length));
    }
    RegCloseKey(key);
    return text;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("LAUNCHER_TEST_OUTPUT", path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return 1;
    std::string seen = "bits=" + std::to_string(sizeof(void*) * 8) + "\n"
                       + "ansi 64-bit view=" + AnsiValue(KEY_WOW64_64KEY) + "\n"
                       + "ansi 32-bit view=" + AnsiValue(KEY_WOW64_32KEY) + "\n"
                       + "wide 64-bit view=" + WideValue(KEY_WOW64_64KEY) + "\n"
                       + "wide 32-bit view=" + WideValue(KEY_WOW64_32KEY) + "\n";
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return 1;
    std::fwrite(seen.data(), 1, seen.size(), file);
    return std::fclose(file) == 0 ? 0 : 1;
}
