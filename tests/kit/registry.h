// The registry below HKEY_CURRENT_USER as the kit's programs read and write
// it, keys opened as themselves where a link could lead elsewhere, and the
// user it belongs to.
#pragma once

#include <windows.h>

#include <string>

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
// Whether the key, or a key below it, is a symbolic link: each opened as
// itself, never as what it leads to.
bool HoldsALink(const std::wstring& key);
// The value's type and bytes, in hex; type "none" where it is not there.
// False where it cannot be read.
bool ReadValueAsHex(const std::wstring& keyName, const std::wstring& name, std::wstring& type, std::wstring& bytes);
// Writes the value as ReadValueAsHex gives it; type "none" removes it.
LONG WriteValueAsHex(const std::wstring& keyName, const std::wstring& name, const std::wstring& type,
                     const std::wstring& bytes);
// The key is the other one or below it.
bool KeyUnder(const std::wstring& key, const std::wstring& parent);
// Removes the key whole. Where its access list keeps this user out, this
// user, its owner, grants only itself full control first.
LONG RemoveKeyTree(const std::wstring& key);
// This user's SID, as text.
std::string CurrentUserSid();
