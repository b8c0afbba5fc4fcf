// The suite's helpers: text conversions, the registry, error boxes.
#include "launcher_on_wine.h"

// Prepares and inspects the state around a launcher run: folders on disk, keys under
// HKEY_CURRENT_USER and the windows of another process. The registry readers open and close their
// key within one call and report a missing key through a default result, not a test failure. The
// functions that create keys write through SetValue and use fatal assertions, which leave only the
// helper itself, so the calling test runs on unless it checks. The window search hands its result
// structure through the enumeration callbacks as an LPARAM.
std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // Cuts before the last backslash, so "C:\t\suite.exe" gives "C:\t" and callers add their own
    // separator.
    return folder.substr(0, folder.rfind('\\'));
}

std::string TestsFolder()
{
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends its result with a backslash, so the name follows directly.
    return std::string(temp, length) + "launcher-tests";
}

// Empties the folder depth first, because RemoveDirectoryW refuses one that still has entries.
// Errors are ignored, so a folder that does not exist is simply passed over, as MoveTo needs.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName, path = folder + L"\\" + name;
            // Following ".." would climb out and delete the parent's contents. The continue still
            // reaches FindNextFileW in the loop condition.
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        // An open search can keep the folder in use, so it ends before the removal below.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Converts in two passes: the first, without a buffer, only returns the length needed. The
// explicit input size keeps a terminator out of the count, and empty text gives an empty result.
std::wstring Wide(const std::string& text, UINT codePage)
{
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// Measures first, then converts, since the lengths differ: an emoji is two UTF-16 units but four
// bytes in UTF-8.
std::string Utf8(const std::wstring& wide)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

// The bytes keep the stored terminator, so tests can check for it. A value over 4096 bytes fails
// the query and reads as not existing.
RegistryValue ReadValue(const char* keyName, const char* valueName)
{
    RegistryValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    char data[4096];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, valueName, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
        value.exists = true;
        value.bytes.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

// The size comes back in bytes: "ab" with its terminator is 6, or 3 characters, and passing the
// text on through c_str() then stops at the terminator.
std::string WideValue(const char* keyName, const char* valueName)
{
    std::string text = "(no value)";
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return text;
    wchar_t data[2048];
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, Wide(valueName).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size)
        == ERROR_SUCCESS)
        text = Utf8(std::wstring(data, size / sizeof(wchar_t)).c_str());
    RegCloseKey(key);
    return text;
}

std::string KeyClass(const char* keyName)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    char keyClass[256];
    // Holds the buffer's capacity going in and the class length without its terminator coming out.
    DWORD length = sizeof keyClass;
    RegQueryInfoKeyA(key, keyClass, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return std::string(keyClass, length);
}

void SetValue(HKEY key, const char* name, const std::string& text)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
}

// The class takes effect only when the key is new; an existing key is opened with its class
// unchanged, so the key must be deleted first, as SetUp does.
void CreateExtrasKey(const char* keyClass, const char* sddl)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ExtrasKey, 0, const_cast<char*>(keyClass), 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetValue(key, "Extension path", "C:\\old place");
    SetValue(key, "Other value", "left alone");
    if (sddl != nullptr) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        // The conversion allocated the descriptor, and its caller has to free it.
        LocalFree(descriptor);
    }
    RegCloseKey(key);
}

static std::string WineSettingsKey(const std::string& program)
{
    return "Software\\Wine\\AppDefaults\\" + program;
}

void ClearWineSettings(const std::string& program)
{
    if (!Machine().wine)
        return;
    // The subkey goes first because RegDeleteKeyA does not delete a key that still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, (WineSettingsKey(program) + "\\DllOverrides").c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, WineSettingsKey(program).c_str());
}

// An empty subKey writes to the program's own key; "DllOverrides" writes one level below it.
// ClearWineSettings removes just these two, so a setting under another subkey would outlive the
// test.
void SetWineSetting(const std::string& program, const std::string& subKey, const char* name,
                    const std::string& value)
{
    std::string path = WineSettingsKey(program) + (subKey.empty() ? "" : "\\" + subKey);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetValue(key, name, value);
    RegCloseKey(key);
}

void SetLauncherWindowsVersion(const std::string& version)
{
    // An empty version leaves an earlier setting in place; ClearWineSettings is what removes it.
    if (!version.empty())
        SetWineSetting("launcher.exe", "", "Version", version);
}

namespace {

struct BoxSearch {
    DWORD processId;
    std::vector<ErrorBox> found;
};

BOOL CALLBACK AddStaticText(HWND child, LPARAM text)
{
    char className[64], childText[256];
    GetClassNameA(child, className, sizeof className);
    int length = GetWindowTextA(child, childText, sizeof childText);
    // Textless static controls, such as one showing an icon, add nothing; the others are joined in
    // enumeration order.
    if (std::string(className) == "Static" && length > 0)
        *reinterpret_cast<std::string*>(text) += std::string(childText, static_cast<size_t>(length));
    return TRUE;
}

BOOL CALLBACK AddErrorBox(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64], title[64];
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    // EnumWindows visits the top-level windows of other processes too, so owner, class (#32770 is
    // the system's dialog class) and title must all match.
    if (owner == search->processId && std::string(className) == "#32770" && std::string(title) == "Error") {
        ErrorBox box{window, ""};
        // The child enumeration finishes before returning, so box.text is complete when the box is
        // copied into the list.
        EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&box.text));
        search->found.push_back(box);
    }
    return TRUE;
}

}  // namespace

// Takes a single snapshot, empty when no box is up yet, so tests waiting for a box have to poll
// it.
std::vector<ErrorBox> ErrorBoxesOf(DWORD processId)
{
    BoxSearch search{processId, {}};
    EnumWindows(AddErrorBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
