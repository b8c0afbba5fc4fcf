// The registry below HKEY_CURRENT_USER as the kit's programs read and write
// it, keys opened as themselves where a link could lead elsewhere, and the
// user it belongs to.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

struct RegistryValue {
    DWORD type = 0;
    std::string bytes;
    bool exists = false;
};

RegistryValue ReadValue(const char* keyName, const char* valueName);
// A string value read through the wide interface, in UTF-8 and without its terminator.
std::string WideValue(const char* keyName, const char* valueName);
std::string KeyClass(const char* keyName);
void SetValue(HKEY key, const char* name, const std::string& text);
// The key is there, or cannot be told from one that is (it refuses to be opened).
bool KeyThere(const std::wstring& key);
// What a key holds, read through a handle to the key itself.
struct KeyContents {
    bool link = false;  // it is a symbolic link
    std::vector<std::pair<std::wstring, std::wstring>> values;  // each name, with its text where it is a string
    std::vector<std::wstring> subkeys;
};
// Opens the key below the one given as itself, never as what a symbolic link
// in its place leads to, to read and remove it.
LONG OpenKeyAsItself(HKEY parent, const std::wstring& name, HKEY& key);
// False where the key, opened so, cannot be read.
bool ReadKeyContents(HKEY key, KeyContents& contents);
// Removes the key opened so, with its values, and the subkeys it holds,
// each opened as itself, through their handles, never by name from above.
LONG RemoveOpenedKey(HKEY key);
// The value's type and bytes, in hex; type "none" where it is not there.
// False where it cannot be read.
bool ReadValueAsHex(const std::wstring& keyName, const std::wstring& name, std::wstring& type, std::wstring& bytes);
// Writes the value as ReadValueAsHex gives it; type "none" removes it.
LONG WriteValueAsHex(const std::wstring& keyName, const std::wstring& name, const std::wstring& type,
                     const std::wstring& bytes);
// The key is the other one or below it.
bool KeyUnder(const std::wstring& key, const std::wstring& parent);
// This user's SID, as text.
std::string CurrentUserSid();
// A Windows Sandbox's user, and nowhere else: whether this is one.
const wchar_t SandboxUser[] = L"WDAGUtilityAccount";
bool InASandbox();
