// The run's record: its entries, their form on disk, and the put-back.
#include "run_record.h"

#include "files.h"
#include "hang_guard.h"
#include "record_home.h"
#include "registry.h"
#include "text.h"

#include <algorithm>
#include <cstdio>

namespace {

// One line of the record, its fields separated by tabs:
//   folder <path>                          a folder the run made, to remove
//   absent-key <key>                       a key the run made, to remove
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

// The keys the rows change, and those of them not there when the run started.
std::vector<std::wstring>& RunKeys()
{
    static std::vector<std::wstring> keys;
    return keys;
}

std::vector<std::wstring>& AbsentAtStart()
{
    static std::vector<std::wstring> keys;
    return keys;
}

std::string Say(const std::wstring& text)
{
    return Narrow(text, CP_ACP);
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
    if (IsLink(path)) {
        why = Say(path) + " is a link, not a record a run wrote: nothing was put back";
        return false;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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

// Where the value reads as it was, nothing is written: a key that refuses
// this user's writes is then no reason to fail.
LONG PutValueBack(const Entry& entry)
{
    std::wstring type, bytes;
    if (ReadValueAsHex(entry.fields[0], entry.fields[1], type, bytes) && type == entry.fields[2]
        && bytes == entry.fields[3])
        return ERROR_SUCCESS;
    return WriteValueAsHex(entry.fields[0], entry.fields[1], entry.fields[2], entry.fields[3]);
}

// What an entry names, as a user would find it.
std::string Named(const Entry& entry)
{
    const std::wstring root = L"HKEY_CURRENT_USER\\";
    if (entry.kind == "absent-key")
        return "the key " + Say(root + entry.fields[0]);
    if (entry.kind == "value")
        return "the value \"" + Say(entry.fields[1]) + "\" of " + Say(root + entry.fields[0]);
    return "the " + entry.kind + " " + Say(entry.fields[0]);
}

std::string WhatItIs(const Entry& entry)
{
    if (entry.kind == "value")
        return Named(entry)
               + (entry.fields[2] == L"none" ? ", which was not there before the run" : ", which the run changed");
    return Named(entry) + (entry.kind == "file" ? ", which the run placed" : ", which the run made");
}

// Puts one entry back; empty, or why not.
std::string PutBack(const Entry& entry)
{
    LONG error = ERROR_SUCCESS;
    if (entry.kind == "absent-key") {
        if (HoldsALink(entry.fields[0]))
            return WhatItIs(entry) + ": a symbolic link is there, which a run never makes, so it is left alone";
        error = RemoveKeyTree(entry.fields[0]);
    } else if (entry.kind == "value") {
        error = PutValueBack(entry);
    } else if (entry.kind == "file") {
        DWORD attributes = GetFileAttributesW(entry.fields[0].c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || attributes & FILE_ATTRIBUTE_REPARSE_POINT
            || FileSha256(entry.fields[0]) != entry.fields[1])
            return "";  // gone, or no longer the file placed: someone else's now, left alone
        if (!RemoveFile(entry.fields[0]))
            error = static_cast<LONG>(GetLastError());
    } else if (entry.kind == "folder" && !Eventually([&] { return RemoveTree(entry.fields[0]); })) {
        return WhatItIs(entry) + " stays";
    }
    return error == ERROR_SUCCESS ? "" : WhatItIs(entry) + ": error " + std::to_string(error);
}

bool Among(const std::vector<std::wstring>& list, const std::wstring& text)
{
    return std::any_of(list.begin(), list.end(), [&](const std::wstring& item) { return SameText(item, text); });
}

// launcher-tests-<number>, or launcher-tests-<number>-<number>: the name of a folder a run makes.
bool RunFolderName(const std::wstring& name)
{
    const std::wstring prefix = L"launcher-tests-";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::wstring number = name.substr(prefix.size());
    size_t dash = number.find(L'-');
    auto digits = [](const std::wstring& text) {
        return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    return digits(number.substr(0, dash)) && (dash == std::wstring::npos || digits(number.substr(dash + 1)));
}

// The entry is one a run could have written: within what it may change.
bool Vouched(const Entry& entry, const RunReach& reach)
{
    const std::wstring& first = entry.fields[0];
    size_t split = first.rfind(L'\\');
    std::wstring parent = split == std::wstring::npos ? L"" : first.substr(0, split);
    std::wstring name = first.substr(split + 1);
    if (entry.kind == "absent-key")
        return Among(reach.keys, first);
    if (entry.kind == "value")
        return std::any_of(reach.values.begin(), reach.values.end(), [&](const auto& value) {
            return SameText(value.first, first) && SameText(value.second, entry.fields[1]);
        });
    if (entry.kind == "folder")
        return Among(reach.folderParents, parent) && RunFolderName(name);
    return Among(reach.fileFolders, parent) && Among(reach.fileNames, name);
}

// An absent-key entry holds the key, or a key above it.
bool Made(const std::wstring& key)
{
    return std::any_of(Entries().begin(), Entries().end(),
                       [&](const Entry& entry) { return entry.kind == "absent-key" && KeyUnder(key, entry.fields[0]); });
}

// The outermost key that making this one makes: it and each key above it
// that is not there, up to a key the rows change.
std::wstring OutermostMissing(std::wstring key)
{
    for (size_t split = key.rfind(L'\\'); split != std::wstring::npos; split = key.rfind(L'\\')) {
        std::wstring parent = key.substr(0, split);
        bool ours = std::any_of(RunKeys().begin(), RunKeys().end(),
                                [&](const std::wstring& runKey) { return KeyUnder(parent, runKey); });
        if (!ours || KeyThere(parent))
            break;
        key = parent;
    }
    return key;
}

}  // namespace

bool StartRecord(const std::wstring& workFolder, const std::vector<std::wstring>& keys, std::string& why)
{
    Entries() = {{"folder", {workFolder}}};
    RunKeys() = keys;
    AbsentAtStart().clear();
    for (const std::wstring& key : keys) {
        if (!KeyThere(key))
            AbsentAtStart().push_back(key);
    }
    return Save(why);
}

bool KeyWasThere(const std::wstring& key)
{
    return std::none_of(AbsentAtStart().begin(), AbsentAtStart().end(),
                        [&](const std::wstring& absent) { return KeyUnder(key, absent); });
}

std::string KeyAppeared(const std::wstring& key)
{
    if (KeyWasThere(key) || Made(key) || !KeyThere(key))
        return "";
    return "HKEY_CURRENT_USER\\" + Say(key) + " has appeared since the run started: it is this machine's own, and "
           "a run changes only keys it made";
}

bool RecordValue(const std::wstring& key, const std::wstring& name, std::string& why)
{
    why = KeyAppeared(key);
    if (!why.empty())
        return false;
    if (Made(key))
        return true;
    if (!KeyWasThere(key) || !KeyThere(key)) {
        Entries().push_back({"absent-key", {OutermostMissing(key)}});
        return Save(why);
    }
    for (const Entry& entry : Entries()) {
        if (entry.kind == "value" && SameText(entry.fields[0], key) && SameText(entry.fields[1], name))
            return true;
    }
    std::wstring type, bytes;
    if (!ReadValueAsHex(key, name, type, bytes)) {
        why = "cannot read the value \"" + Say(name) + "\" of HKEY_CURRENT_USER\\" + Say(key);
        return false;
    }
    Entries().push_back({"value", {key, name, type, bytes}});
    return Save(why);
}

bool ForgetKey(const std::wstring& key, std::string& why)
{
    auto& entries = Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& entry) {
                                     return entry.kind == "absent-key" && SameText(entry.fields[0], key);
                                 }),
                  entries.end());
    return Save(why);
}

bool RecordMadeFolder(const std::wstring& folder, std::string& why)
{
    Entries().push_back({"folder", {folder}});
    return Save(why);
}

bool RecordFile(const std::wstring& path, const std::wstring& copiedFrom, std::string& why)
{
    std::wstring hash = FileSha256(copiedFrom);
    if (hash.empty()) {
        why = "cannot read " + Say(copiedFrom) + ": error " + std::to_string(GetLastError());
        return false;
    }
    Entries().push_back({"file", {path, hash}});
    return Save(why);
}

bool PutBackKeys(std::string& why)
{
    bool removed = false;
    for (auto entry = Entries().begin(); entry != Entries().end();) {
        if (entry->kind == "value" || entry->kind == "absent-key") {
            why = PutBack(*entry);
            if (!why.empty())
                return false;
        }
        // A key removed is the run's no more: should it come back, someone else made it.
        removed = removed || entry->kind == "absent-key";
        entry = entry->kind == "absent-key" ? Entries().erase(entry) : entry + 1;
    }
    return !removed || Save(why);
}

bool PutBackRun(std::string& why)
{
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
    Entries().clear();
    return true;
}

bool PutBackStoppedRun(const RunReach& reach, std::string& why)
{
    if (!Load(why)) {
        Entries().clear();
        return false;
    }
    std::string foreign;
    for (const Entry& entry : Entries()) {
        if (!Vouched(entry, reach))
            foreign += (foreign.empty() ? "" : "; ") + Named(entry);
    }
    if (!foreign.empty()) {
        why = Say(RecordPath()) + " names what no run of these tests changes, so nothing was put back: " + foreign
              + ". Put back by hand what the run changed, then set the record aside with: run-tests.cmd "
                "--set-aside-record";
        Entries().clear();
        return false;
    }
    return PutBackRun(why);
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
    std::wstring path = RecordPath();
    std::wstring aside = path.substr(0, path.size() - 4) + L"-set-aside-" + stamp + L".txt";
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
