#include "run_record.h"

#include "placed_launcher.h"

#include <wincrypt.h>

#include <cstdio>

namespace {

// One line of the record, its fields separated by tabs:
//   folder <path>                          a folder the run made, to remove
//   absent-key <key>                       a key that was not there, to remove
//   value <key> <name> <type> <hex bytes>  a value as it was; type "none": not there
//   file <path> <sha256>                   a file placed, to remove while it is the same
// between a first line naming the record and a last line "end".
struct Entry {
    std::string kind;
    std::vector<std::wstring> fields;
};

const char FirstLine[] = "launcher-tests record 1";
const char LastLine[] = "end";

std::vector<Entry>& Entries()
{
    static std::vector<Entry> entries;
    return entries;
}

std::wstring RecordHome()
{
    wchar_t folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return L"";
    return std::wstring(folder, length) + L"\\launcher-tests-record";
}

std::string Say(const std::wstring& text)
{
    return Narrow(text, CP_ACP);
}

std::wstring Hex(const BYTE* bytes, size_t size)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring hex;
    for (size_t i = 0; i < size; ++i)
        hex += std::wstring{digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    return hex;
}

bool FromHex(const std::wstring& hex, std::string& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t at = 0; at < hex.size(); at += 2) {
        wchar_t* end = nullptr;
        std::wstring pair = hex.substr(at, 2);
        bytes += static_cast<char>(std::wcstoul(pair.c_str(), &end, 16));
        if (*end != L'\0')
            return false;
    }
    return true;
}

// The SHA-256 of a file, in hex; empty where it cannot be read.
std::wstring FileHash(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"";
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    bool whole = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)
                 && CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
    BYTE buffer[65536];
    DWORD read = 0;
    while (whole && (whole = ReadFile(file, buffer, sizeof buffer, &read, nullptr) != 0) && read > 0)
        whole = CryptHashData(hash, buffer, read, 0) != 0;
    BYTE digest[32];
    DWORD size = sizeof digest;
    whole = whole && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash != 0)
        CryptDestroyHash(hash);
    if (provider != 0)
        CryptReleaseContext(provider, 0);
    CloseHandle(file);
    return whole ? Hex(digest, size) : L"";
}

std::wstring Join(const Entry& entry)
{
    std::wstring line = Wide(entry.kind);
    for (const std::wstring& field : entry.fields)
        line += L"\t" + field;
    return line;
}

// The record replaced whole: a crash leaves the old one or the new one.
bool Save(std::string& why)
{
    std::wstring folder = RecordHome();
    if (folder.empty()) {
        why = "LOCALAPPDATA names no folder for the run's record";
        return false;
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    std::string text = std::string(FirstLine) + "\r\n";
    for (const Entry& entry : Entries())
        text += Utf8(Join(entry)) + "\r\n";
    text += std::string(LastLine) + "\r\n";
    std::wstring path = RecordPath(), next = path + L".new";
    HANDLE file = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool saved = file != INVALID_HANDLE_VALUE
                 && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
                 && written == text.size() && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    saved = saved && MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!saved) {
        why = "cannot write the run's record " + Say(path) + ": error " + std::to_string(GetLastError());
        DeleteFileW(next.c_str());
    }
    return saved;
}

// The record as a stopped run left it: every well-formed entry, and whether
// it is whole (its first and last lines there, every line well formed).
bool Load(std::string& why)
{
    std::wstring path = RecordPath();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "cannot read " + Say(path) + ": error " + std::to_string(GetLastError());
        return false;
    }
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);

    std::vector<std::string> lines;
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
    }
    const std::string ending = std::string(LastLine) + "\r\n";
    bool whole = text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0
                 && lines.size() >= 2 && lines.front() == FirstLine;
    Entries().clear();
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == LastLine && i + 1 == lines.size())
            break;
        std::wstring line = Wide(lines[i]);
        Entry entry;
        size_t tab = line.find(L'\t');
        entry.kind = Utf8(line.substr(0, tab));
        while (tab != std::wstring::npos) {
            size_t next = line.find(L'\t', tab + 1);
            entry.fields.push_back(line.substr(tab + 1, next == std::wstring::npos ? next : next - tab - 1));
            tab = next;
        }
        std::string bytes;
        bool wellFormed = (entry.kind == "folder" && entry.fields.size() == 1)
                          || (entry.kind == "absent-key" && entry.fields.size() == 1)
                          || (entry.kind == "value" && entry.fields.size() == 4 && FromHex(entry.fields[3], bytes))
                          || (entry.kind == "file" && entry.fields.size() == 2 && entry.fields[1].size() == 64);
        if (wellFormed)
            Entries().push_back(entry);
        whole = whole && wellFormed;
    }
    if (!whole)
        why = Say(path) + " is not a whole record of a run (it may have been cut short): nothing was put back. "
                          "Put back by hand what it names, then set it aside with: run-tests.cmd --set-aside-record";
    return whole;
}

bool Under(const std::wstring& key, const std::wstring& parent)
{
    return key.size() >= parent.size() && lstrcmpiW(key.substr(0, parent.size()).c_str(), parent.c_str()) == 0
           && (key.size() == parent.size() || key[parent.size()] == L'\\');
}

bool KeyThere(const std::wstring& key)
{
    HKEY opened;
    LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &opened);
    if (error == ERROR_SUCCESS)
        RegCloseKey(opened);
    return error != ERROR_FILE_NOT_FOUND;
}

// A key the run made, removed whole. Where its access list keeps the run
// out, the run, its owner, grants only itself full control first.
LONG RemoveRunKey(const std::wstring& key)
{
    LONG error = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || !KeyThere(key))
        return ERROR_SUCCESS;
    HKEY opened;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, WRITE_DAC, &opened) == ERROR_SUCCESS) {
        PSECURITY_DESCRIPTOR onlyMe = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;;KA;;;" + Wide(CurrentUserSid()) + L")").c_str(),
                                                                 SDDL_REVISION_1, &onlyMe, nullptr)) {
            RegSetKeySecurity(opened, DACL_SECURITY_INFORMATION, onlyMe);
            LocalFree(onlyMe);
        }
        RegCloseKey(opened);
    }
    error = RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    return KeyThere(key) ? (error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED) : ERROR_SUCCESS;
}

// The value's type, in hex, and bytes, in hex, as the record writes them;
// type "none" where it is not there. False where it cannot be read.
bool ReadValueNow(const std::wstring& keyName, const std::wstring& name, std::wstring& type, std::wstring& bytes)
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

// Where the value reads as it was, nothing is written: a key that refuses
// this user's writes is then no reason to fail.
LONG PutValueBack(const Entry& entry)
{
    std::wstring type, bytes;
    if (ReadValueNow(entry.fields[0], entry.fields[1], type, bytes) && type == entry.fields[2]
        && bytes == entry.fields[3])
        return ERROR_SUCCESS;
    HKEY key;
    LONG error = RegOpenKeyExW(HKEY_CURRENT_USER, entry.fields[0].c_str(), 0, KEY_SET_VALUE, &key);
    if (error != ERROR_SUCCESS)
        return error;
    std::string data;
    FromHex(entry.fields[3], data);
    if (entry.fields[2] == L"none")
        error = RegDeleteValueW(key, entry.fields[1].c_str());
    else
        error = RegSetValueExW(key, entry.fields[1].c_str(), 0, std::wcstoul(entry.fields[2].c_str(), nullptr, 16),
                               reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return error;
}

std::string WhatItIs(const Entry& entry)
{
    const std::wstring root = L"HKEY_CURRENT_USER\\";
    if (entry.kind == "absent-key")
        return "the key " + Say(root + entry.fields[0]) + ", which the run made";
    if (entry.kind == "value")
        return "the value \"" + Say(entry.fields[1]) + "\" of " + Say(root + entry.fields[0])
               + (entry.fields[2] == L"none" ? ", which was not there before the run" : ", which the run changed");
    if (entry.kind == "file")
        return "the file " + Say(entry.fields[0]) + ", which the run placed";
    return "the folder " + Say(entry.fields[0]) + ", which the run made";
}

// Puts one entry back; empty, or why not.
std::string PutBack(const Entry& entry)
{
    LONG error = ERROR_SUCCESS;
    if (entry.kind == "absent-key") {
        error = RemoveRunKey(entry.fields[0]);
    } else if (entry.kind == "value") {
        error = PutValueBack(entry);
    } else if (entry.kind == "file") {
        DWORD attributes = GetFileAttributesW(entry.fields[0].c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || attributes & FILE_ATTRIBUTE_REPARSE_POINT
            || FileHash(entry.fields[0]) != entry.fields[1])
            return "";  // gone, or no longer the file placed: someone else's now, left alone
        if (!RemoveFile(entry.fields[0]))
            error = static_cast<LONG>(GetLastError());
    } else if (entry.kind == "folder" && !Eventually([&] { return RemoveTree(entry.fields[0]); })) {
        return WhatItIs(entry) + " stays";
    }
    return error == ERROR_SUCCESS ? "" : WhatItIs(entry) + ": error " + std::to_string(error);
}

}  // namespace

std::wstring RecordPath()
{
    return RecordHome().empty() ? L"" : RecordHome() + L"\\record.txt";
}

bool RecordLeft()
{
    return GetFileAttributesW(RecordPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool StartRecord(const std::wstring& workFolder, const std::vector<std::wstring>& keys, std::string& why)
{
    Entries() = {{"folder", {workFolder}}};
    for (const std::wstring& key : keys) {
        if (!KeyThere(key))
            Entries().push_back({"absent-key", {key}});
    }
    return Save(why);
}

bool KeyWasThere(const std::wstring& key)
{
    for (const Entry& entry : Entries()) {
        if (entry.kind == "absent-key" && Under(key, entry.fields[0]))
            return false;
    }
    return true;
}

bool RecordValue(const std::wstring& key, const std::wstring& name, std::string& why)
{
    if (!KeyWasThere(key))
        return true;
    for (const Entry& entry : Entries()) {
        if (entry.kind == "value" && lstrcmpiW(entry.fields[0].c_str(), key.c_str()) == 0
            && lstrcmpiW(entry.fields[1].c_str(), name.c_str()) == 0)
            return true;
    }
    if (!KeyThere(key)) {
        Entries().push_back({"absent-key", {key}});
        return Save(why);
    }
    std::wstring type, bytes;
    if (!ReadValueNow(key, name, type, bytes)) {
        why = "cannot read the value \"" + Say(name) + "\" of HKEY_CURRENT_USER\\" + Say(key);
        return false;
    }
    Entries().push_back({"value", {key, name, type, bytes}});
    return Save(why);
}

bool RecordMadeFolder(const std::wstring& folder, std::string& why)
{
    Entries().push_back({"folder", {folder}});
    return Save(why);
}

bool RecordFile(const std::wstring& path, const std::wstring& copiedFrom, std::string& why)
{
    std::wstring hash = FileHash(copiedFrom);
    if (hash.empty()) {
        why = "cannot read " + Say(copiedFrom) + ": error " + std::to_string(GetLastError());
        return false;
    }
    Entries().push_back({"file", {path, hash}});
    return Save(why);
}

bool PutBackKeys(std::string& why)
{
    for (const Entry& entry : Entries()) {
        if (entry.kind == "value" || entry.kind == "absent-key") {
            why = PutBack(entry);
            if (!why.empty())
                return false;
        }
    }
    return true;
}

bool PutBackRun(std::string& why)
{
    // A run's own record is in memory; a stopped run's is read, and only a whole one is acted on.
    if (Entries().empty() && !Load(why)) {
        Entries().clear();
        return false;
    }
    std::vector<std::string> notBack;
    for (const Entry& entry : Entries()) {
        std::string failed = PutBack(entry);
        if (!failed.empty())
            notBack.push_back(failed);
    }
    if (!notBack.empty()) {
        why = "not put back: ";
        for (const std::string& failed : notBack)
            why += failed + (&failed == &notBack.back() ? "" : "; ");
        why += ". The record " + Say(RecordPath()) + " stays: once that is put back by hand, run-tests.cmd "
               "--put-back again, or set the record aside with run-tests.cmd --set-aside-record";
        return false;
    }
    if (!DeleteFileW(RecordPath().c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        why = "all is back, but the record " + Say(RecordPath()) + " stays: error " + std::to_string(GetLastError());
        return false;
    }
    RemoveDirectoryW(RecordHome().c_str());
    Entries().clear();
    return true;
}

bool SetAsideRecord(std::string& why)
{
    std::string whyNotWhole;
    bool whole = Load(whyNotWhole);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t stamp[32];
    std::swprintf(stamp, 32, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    std::wstring aside = RecordHome() + L"\\record-set-aside-" + stamp + L".txt";
    if (!MoveFileExW(RecordPath().c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        why = "cannot set " + Say(RecordPath()) + " aside: error " + std::to_string(GetLastError());
        return false;
    }
    std::printf("Set the stopped run's record aside as %s. Runs may start again; what it names stays as that run "
                "left it:\n",
                Say(aside).c_str());
    if (!whole)
        std::printf("  (the record is not whole: read it for what it names)\n");
    for (const Entry& entry : Entries())
        std::printf("  %s\n", WhatItIs(entry).c_str());
    Entries().clear();
    return true;
}
