#include "saved_registry.h"

#include "launcher_on_wine.h"

#include <cwchar>
#include <iterator>

namespace {

const std::wstring Root = L"HKEY_CURRENT_USER\\";
const std::wstring Header =
    L"Windows Registry Editor Version 5.00\r\n"
    L"\r\n"
    L"; The registry keys launcher_tests.exe changes, as they were before its run;\r\n"
    L"; it puts them back when it ends. If the run was stopped, put them back\r\n"
    L"; with: run-tests.cmd --restore-registry (all of it, class, owner and access\r\n"
    L"; list included), or with: reg import <this file> (the values only).\r\n";
const SECURITY_INFORMATION OwnerAndAccess = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

std::wstring Hex(const BYTE* bytes, size_t size)
{
    std::wstring hex;
    for (size_t i = 0; i < size; ++i) {
        wchar_t digits[4];
        std::swprintf(digits, 4, i == 0 ? L"%02x" : L",%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

std::string Bytes(const std::wstring& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 3)
        bytes += static_cast<char>(std::wcstoul(hex.substr(at, 2).c_str(), nullptr, 16));
    return bytes;
}

std::wstring Quoted(const std::wstring& name)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : name)
        quoted += (c == L'\\' || c == L'"') ? std::wstring{L'\\', c} : std::wstring{c};
    return quoted + L"\"";
}

bool StartsWith(const std::wstring& line, const std::wstring& start, std::wstring& rest)
{
    if (line.compare(0, start.size(), start) != 0)
        return false;
    rest = line.substr(start.size());
    return true;
}

// Appends a key and its subkeys as .reg sections: its class and security in
// comments ahead of it, its values in hex with their own types.
LONG DescribeKey(const std::wstring& path, std::wstring& text)
{
    HKEY key;
    LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS)
        return error;
    wchar_t keyClass[MAX_PATH];
    DWORD classLength = MAX_PATH, subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    error = RegQueryInfoKeyW(key, keyClass, &classLength, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                             &longestName, &longestData, nullptr, nullptr);
    // The class as text: Wine counts the terminator of a class given to RegCreateKeyExA.
    while (error == ERROR_SUCCESS && classLength > 0 && keyClass[classLength - 1] == L'\0')
        --classLength;
    DWORD size = 0;
    RegGetKeySecurity(key, OwnerAndAccess, nullptr, &size);
    std::vector<BYTE> descriptor(size);
    wchar_t* security = nullptr;
    if (error == ERROR_SUCCESS)
        error = RegGetKeySecurity(key, OwnerAndAccess, descriptor.data(), &size);
    if (error == ERROR_SUCCESS
        && !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, OwnerAndAccess,
                                                                 &security, nullptr))
        error = static_cast<LONG>(GetLastError());
    if (error == ERROR_SUCCESS) {
        text += L"\r\n; class=" + Hex(reinterpret_cast<BYTE*>(keyClass), classLength * sizeof(wchar_t)) + L"\r\n";
        text += L"; security=" + std::wstring(security) + L"\r\n[" + Root + path + L"]\r\n";
    }
    LocalFree(security);

    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD i = 0; i < values && error == ERROR_SUCCESS; ++i) {
        DWORD nameLength = longestName + 1, dataSize = longestData + 1, type = 0;
        error = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
        wchar_t typeHex[12];
        std::swprintf(typeHex, 12, L"%x", type);
        text += (nameLength == 0 ? L"@" : Quoted(std::wstring(name.data(), nameLength))) + L"=hex(" + typeHex
                + L"):" + Hex(data.data(), dataSize) + L"\r\n";
    }
    std::vector<std::wstring> subkeyNames;
    std::vector<wchar_t> subkeyName(longestSubkey + 1);
    for (DWORD i = 0; i < subkeys && error == ERROR_SUCCESS; ++i) {
        DWORD length = longestSubkey + 1;
        error = RegEnumKeyExW(key, i, subkeyName.data(), &length, nullptr, nullptr, nullptr, nullptr);
        subkeyNames.emplace_back(subkeyName.data(), length);
    }
    RegCloseKey(key);
    for (const std::wstring& subkey : subkeyNames) {
        if (error == ERROR_SUCCESS)
            error = DescribeKey(path + L"\\" + subkey, text);
    }
    return error;
}

// The whole file: each key first removed, then, where it is there, made anew.
bool Describe(const std::vector<std::wstring>& keys, std::wstring& text, std::string& why)
{
    text = Header;
    for (const std::wstring& key : keys) {
        text += L"\r\n[-" + Root + key + L"]\r\n";
        HKEY there;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &there) == ERROR_FILE_NOT_FOUND)
            continue;
        RegCloseKey(there);
        LONG error = DescribeKey(key, text);
        if (error != ERROR_SUCCESS) {
            why = Utf8(Root + key) + " cannot be read whole: error " + std::to_string(error);
            return false;
        }
    }
    return true;
}

// One value line: "name"=hex(T):xx,... or @=hex(T):xx,...
void SetValue(HKEY key, const std::wstring& line)
{
    std::wstring name;
    size_t at = 1;
    if (line[0] == L'"') {
        for (; at < line.size() && line[at] != L'"'; ++at) {
            if (line[at] == L'\\')
                ++at;
            name += line[at];
        }
        ++at;
    }
    size_t type = line.find(L"=hex(", at) + 5, data = line.find(L"):", type) + 2;
    std::string bytes = Bytes(line.substr(data));
    RegSetValueExW(key, name.c_str(), 0, std::wcstoul(line.substr(type, data - 2 - type).c_str(), nullptr, 16),
                   reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

void SetSecurity(const std::wstring& path, const std::wstring& security)
{
    HKEY key;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC | WRITE_OWNER, &key) != ERROR_SUCCESS)
        return;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(security.c_str(), SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION, descriptor);
        LocalFree(descriptor);
    }
    RegCloseKey(key);
}

}  // namespace

bool SaveKeys(const std::vector<std::wstring>& keys, const std::string& file, std::string& why)
{
    std::wstring text;
    if (!Describe(keys, text, why))
        return false;
    std::ofstream copy(file, std::ios::binary);
    copy << "\xff\xfe";  // UTF-16LE, as regedit writes it
    copy.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
    if (!copy.flush()) {
        why = "cannot write " + file;
        return false;
    }
    return true;
}

bool RestoreKeys(const std::string& file, std::string& why)
{
    std::string bytes;
    {
        std::ifstream copy(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>());
    }
    std::wstring saved(bytes.size() / 2, L'\0');
    bytes.copy(reinterpret_cast<char*>(&saved[0]), saved.size() * 2);
    if (saved.compare(0, 1, L"\xfeff") != 0) {
        why = file + " is not a saved copy of registry keys";
        return false;
    }
    saved.erase(0, 1);

    std::vector<std::wstring> keys;
    // Set last, deepest first: an access list may keep the suite out of its key.
    std::vector<std::pair<std::wstring, std::wstring>> securities;
    std::wstring keyClass, security, rest;
    HKEY key = nullptr;
    for (size_t start = 0, end; start < saved.size(); start = end + 2) {
        end = std::min(saved.find(L"\r\n", start), saved.size());
        std::wstring line = saved.substr(start, end - start);
        if (StartsWith(line, L"[-" + Root, rest)) {
            keys.push_back(rest.substr(0, rest.size() - 1));
            RemoveKey(keys.back());
        } else if (StartsWith(line, L"; class=", rest)) {
            std::string classBytes = Bytes(rest);
            keyClass.assign(reinterpret_cast<const wchar_t*>(classBytes.data()), classBytes.size() / 2);
            keyClass.resize(std::wcslen(keyClass.c_str()));
        } else if (StartsWith(line, L"; security=", rest)) {
            security = rest;
        } else if (StartsWith(line, L"[" + Root, rest)) {
            RegCloseKey(key);
            key = nullptr;
            std::wstring path = rest.substr(0, rest.size() - 1);
            RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, keyClass.empty() ? nullptr : &keyClass[0], 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
            securities.emplace_back(path, security);
        } else if (key != nullptr && (StartsWith(line, L"\"", rest) || StartsWith(line, L"@=", rest))) {
            SetValue(key, line);
        }
    }
    RegCloseKey(key);
    for (auto it = securities.rbegin(); it != securities.rend(); ++it)
        SetSecurity(it->first, it->second);

    std::wstring now;
    if (!Describe(keys, now, why))
        return false;
    if (now != saved) {
        why = "the keys do not read back as " + file + " has them";
        return false;
    }
    if (!DeleteFileA(file.c_str())) {
        why = "the keys are back, but " + file + " stays: error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

void RemoveKey(const std::wstring& key)
{
    // A key's owner may always change its access list: opened up, it can go.
    HKEY opened;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, WRITE_DAC, &opened) == ERROR_SUCCESS) {
        PSECURITY_DESCRIPTOR everyone = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &everyone,
                                                                 nullptr)) {
            RegSetKeySecurity(opened, DACL_SECURITY_INFORMATION, everyone);
            LocalFree(everyone);
        }
        RegCloseKey(opened);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}
