// Values and keys below HKEY_CURRENT_USER, and this user's SID.
#include "windows/registry.h"

#include "windows/text.h"

#include <sddl.h>

#include <algorithm>
#include <cwchar>
#include <vector>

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

bool KeyThere(const std::wstring& key)
{
    HKEY opened;
    LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &opened);
    if (error == ERROR_SUCCESS)
        RegCloseKey(opened);
    return error != ERROR_FILE_NOT_FOUND;
}

LONG OpenKeyAsItself(HKEY parent, const std::wstring& name, HKEY& key)
{
    return RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | DELETE, &key);
}

bool ReadKeyContents(HKEY key, KeyContents& contents)
{
    contents = {};
    wchar_t name[256];
    DWORD type = 0, length = 256, size = 0;
    LONG error = ERROR_SUCCESS;
    for (DWORD i = 0; (error = RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size)) == ERROR_SUCCESS;
         ++i, length = 256) {
        std::wstring text;
        if (type == REG_SZ && size >= sizeof(wchar_t)) {
            std::vector<wchar_t> data(size / sizeof(wchar_t) + 1);
            if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size)
                == ERROR_SUCCESS)
                text.assign(data.data());
        }
        contents.link = contents.link || (type == REG_LINK && lstrcmpiW(name, L"SymbolicLinkValue") == 0);
        contents.values.emplace_back(std::wstring(name, length), text);
    }
    if (error != ERROR_NO_MORE_ITEMS)
        return false;
    for (DWORD i = 0;; ++i) {
        length = 256;
        error = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error != ERROR_SUCCESS)
            return error == ERROR_NO_MORE_ITEMS;
        contents.subkeys.emplace_back(name, length);
    }
}

LONG RemoveOpenedKey(HKEY key)
{
    KeyContents contents;
    if (!ReadKeyContents(key, contents))
        return ERROR_ACCESS_DENIED;
    for (const std::wstring& name : contents.subkeys) {
        HKEY subkey;
        LONG error = OpenKeyAsItself(key, name, subkey);
        if (error == ERROR_SUCCESS) {
            error = RemoveOpenedKey(subkey);
            RegCloseKey(subkey);
        }
        if (error != ERROR_SUCCESS)
            return error;
    }
    // The key itself, by its handle: its name could lead elsewhere by now.
    using DeleteKey = LONG(WINAPI*)(HANDLE);
    using StatusToError = ULONG(WINAPI*)(LONG);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto deleteKey = reinterpret_cast<DeleteKey>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtDeleteKey")));
    auto toError = reinterpret_cast<StatusToError>(
        reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    if (deleteKey == nullptr || toError == nullptr)
        return ERROR_PROC_NOT_FOUND;
    return static_cast<LONG>(toError(deleteKey(key)));
}

bool ReadValueAsHex(const std::wstring& keyName, const std::wstring& name, std::wstring& type, std::wstring& bytes)
{
    HKEY key;
    LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (error != ERROR_SUCCESS)
        return false;
    DWORD kind = 0, size = 0;
    std::vector<BYTE> data;
    error = RegQueryValueExW(key, name.c_str(), nullptr, &kind, nullptr, &size);
    if (error == ERROR_SUCCESS) {
        data.resize(size);
        error = RegQueryValueExW(key, name.c_str(), nullptr, &kind, data.data(), &size);
    }
    RegCloseKey(key);
    wchar_t typeHex[12];
    std::swprintf(typeHex, 12, L"%lx", kind);
    type = error == ERROR_SUCCESS ? typeHex : L"none";
    bytes = error == ERROR_SUCCESS ? Hex(data.data(), size) : L"";
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND;
}

bool InASandbox()
{
    wchar_t user[257];
    DWORD size = sizeof user / sizeof user[0];
    return GetUserNameW(user, &size) && lstrcmpiW(user, SandboxUser) == 0;
}

std::string CurrentUserSid()
{
    std::string text;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    char* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, user.data(), size, &size)
        && ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

LONG WriteValueAsHex(const std::wstring& keyName, const std::wstring& name, const std::wstring& type,
                     const std::wstring& bytes)
{
    HKEY key;
    LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_SET_VALUE, &key);
    if (error != ERROR_SUCCESS)
        return error;
    std::string data;
    FromHex(bytes, data);
    if (type == L"none")
        error = RegDeleteValueW(key, name.c_str());
    else
        error = RegSetValueExW(key, name.c_str(), 0, std::wcstoul(type.c_str(), nullptr, 16),
                               reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return error;
}

bool KeyUnder(const std::wstring& key, const std::wstring& parent)
{
    return key.size() >= parent.size() && lstrcmpiW(key.substr(0, parent.size()).c_str(), parent.c_str()) == 0
           && (key.size() == parent.size() || key[parent.size()] == L'\\');
}
