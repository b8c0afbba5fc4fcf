// The run's journal: its entries and the put-back.
#include "rules/run_journal.h"

#include "windows/files.h"
#include "rules/hang_guard.h"
#include "rules/journal_file.h"
#include "rules/journal_home.h"
#include "windows/registry.h"
#include "windows/text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Keeps a list of what the run changes, saves it to disk as it grows, and undoes the changes from
// it. StartJournal begins the list and the Journal functions add to it; a caller that changes
// something before they return true risks a crash leaving it unrecorded. PutBackKeys undoes only
// the registry part, PutBackRun everything, and PutBackStoppedRun does the same from a journal
// read back from disk. The list, the reach and the keys absent at the start are statics these
// functions share without a lock, so calls belong on one thread.
std::vector<JournalEntry>& Entries()
{
    static std::vector<JournalEntry> entries;
    return entries;
}

// What the run may change, and the keys of it not there when the run started.
RunReach& Reach()
{
    static RunReach reach;
    return reach;
}

// A snapshot StartJournal takes of the reach's keys. It lives in memory only, so it says nothing
// when a stopped run's journal is put back.
std::vector<std::wstring>& AbsentAtStart()
{
    static std::vector<std::wstring> keys;
    return keys;
}

bool Save(std::string& why)
{
    return SaveJournal(JournalPath(), Entries(), why);
}

bool Load(std::string& why)
{
    return LoadJournal(JournalPath(), Entries(), why);
}

// What an entry names, as a user would find it.
std::string Named(const JournalEntry& entry)
{
    const std::wstring root = L"HKEY_CURRENT_USER\\";
    if (entry.kind == "absent-key")
        return "the key " + Ansi(root + entry.fields[0]);
    if (entry.kind == "value")
        return "the value \"" + Ansi(entry.fields[1]) + "\" of " + Ansi(root + entry.fields[0]);
    return "the " + entry.kind + " " + Ansi(entry.fields[0]);
}

std::string WhatItIs(const JournalEntry& entry)
{
    if (entry.kind == "value")
        return Named(entry)
               + (entry.fields[2] == L"none" ? ", which was not there before the run" : ", which the run changed");
    return Named(entry) + (entry.kind == "file" ? ", which the run placed" : ", which the run made");
}

// The folders the journal names: where the launcher's value may point after a row.
std::vector<std::wstring> RunFolders()
{
    // Read from the list and not from the disk, so a folder already removed in this put-back still
    // counts: the work folder's entry comes first.
    std::vector<std::wstring> folders;
    for (const JournalEntry& entry : Entries()) {
        if (entry.kind == "folder")
            folders.push_back(entry.fields[0]);
    }
    return folders;
}

// Removes a key the run made, through a handle to the key itself, while it
// holds only what rows write; empty, or why not.
std::string RemoveMadeKey(const JournalEntry& entry)
{
    HKEY key;
    LONG error = OpenKeyAsItself(HKEY_CURRENT_USER, entry.fields[0], key);
    if (error == ERROR_FILE_NOT_FOUND)
        return "";
    if (error != ERROR_SUCCESS)
        return WhatItIs(entry) + ": it cannot be opened as itself (error " + std::to_string(error)
               + "), so it cannot be told from a link to another key, and is left alone";
    std::string foreign = NotAsARunLeftIt(key, entry.fields[0], Reach(), RunFolders());
    // The removal uses the handle that was just examined, so what goes is that very key, whatever
    // the path names by now.
    if (foreign.empty())
        error = RemoveOpenedKey(key);
    RegCloseKey(key);
    if (!foreign.empty())
        return WhatItIs(entry) + ": " + foreign + ", so it is left alone";
    return error == ERROR_SUCCESS ? "" : WhatItIs(entry) + ": error " + std::to_string(error);
}

// Puts a value's old bytes back while it is as a row leaves it; where it
// reads as it was, nothing is written, so a key that refuses this user's
// writes is then no reason to fail. Empty, or why not.
std::string PutValueBack(const JournalEntry& entry)
{
    std::wstring type, bytes;
    if (!ReadValueAsHex(entry.fields[0], entry.fields[1], type, bytes))
        return WhatItIs(entry) + ": it cannot be read, so it is left as it is";
    if (type == entry.fields[2] && bytes == entry.fields[3])
        return "";
    std::string data;
    std::wstring text;
    if (type == L"1" && FromHex(bytes, data))
        text.assign(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    // Stored text usually carries its ending null: "C:\a" in 10 bytes gives five characters, cut
    // to four here, so RowWrote gets the text alone.
    text = text.substr(0, text.find(L'\0'));
    if (type == L"none" || !RowWrote(entry.fields[0], entry.fields[1], text, Reach(), RunFolders()))
        return WhatItIs(entry) + ": another program has changed it since, so it is left as it is";
    LONG error = WriteValueAsHex(entry.fields[0], entry.fields[1], entry.fields[2], entry.fields[3]);
    return error == ERROR_SUCCESS ? "" : WhatItIs(entry) + ": error " + std::to_string(error);
}

// Puts one entry back; empty, or why not.
std::string PutBack(const JournalEntry& entry)
{
    if (entry.kind == "absent-key")
        return RemoveMadeKey(entry);
    if (entry.kind == "value")
        return PutValueBack(entry);
    // A file gets one attempt; a folder is tried every 20 ms until the hang guard runs out, since
    // a file still open in it would stop the removal.
    LONG error = ERROR_SUCCESS;
    if (entry.kind == "file") {
        DWORD attributes = GetFileAttributesW(entry.fields[0].c_str());
        // The order of the tests matters: the hash is taken only of a file that exists and is no
        // link, so no link is followed to its target.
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

// The entry is one a run could have written: within what it may change.
bool Vouched(const JournalEntry& entry, const RunReach& reach)
{
    const std::wstring& first = entry.fields[0];
    if (entry.kind == "absent-key")
        return RunKey(first, reach);
    if (entry.kind == "value")
        return RunValue(first, entry.fields[1], reach);
    return entry.kind == "folder" ? RunFolder(first, reach) : RunFile(first, reach);
}

// An absent-key entry holds the key, or a key above it.
bool Made(const std::wstring& key)
{
    return std::any_of(Entries().begin(), Entries().end(),
                       [&](const JournalEntry& entry) { return entry.kind == "absent-key" && KeyUnder(key, entry.fields[0]); });
}

// The outermost key that making this one makes: it and each key above it
// that is not there, up to a key the rows change.
std::wstring OutermostMissing(std::wstring key)
{
    // With the run key "Software\A" and neither it nor "Software\A\B" there, "Software\A\B\C"
    // climbs to "Software\A\B" and on to "Software\A"; the parent "Software" is under no run key
    // and ends the climb. One entry for "Software\A" then covers all three.
    for (size_t split = key.rfind(L'\\'); split != std::wstring::npos; split = key.rfind(L'\\')) {
        std::wstring parent = key.substr(0, split);
        bool ours = std::any_of(Reach().keys.begin(), Reach().keys.end(),
                                [&](const std::wstring& runKey) { return KeyUnder(parent, runKey); });
        if (!ours || KeyThere(parent))
            break;
        key = parent;
    }
    return key;
}

}  // namespace

// Drops any list left in memory and notes the work folder first. The absent keys have to be noted
// before rows write anything, or a key the run made would pass for one that was there.
bool StartJournal(const std::wstring& workFolder, const RunReach& reach, std::string& why)
{
    Entries() = {{"folder", {workFolder}}};
    Reach() = reach;
    AbsentAtStart().clear();
    for (const std::wstring& key : reach.keys) {
        if (!KeyThere(key))
            AbsentAtStart().push_back(key);
    }
    return Save(why);
}

// Answers for the run keys found missing at the start and those below them. A missing subkey of a
// run key that was there gives true as well, so JournalValue asks KeyThere too.
bool KeyWasThere(const std::wstring& key)
{
    return std::none_of(AbsentAtStart().begin(), AbsentAtStart().end(),
                        [&](const std::wstring& absent) { return KeyUnder(key, absent); });
}

std::string KeyAppeared(const std::wstring& key)
{
    if (KeyWasThere(key) || Made(key) || !KeyThere(key))
        return "";
    return "key-appeared: HKEY_CURRENT_USER\\" + Ansi(key) +
           " has appeared since the run started: it is this machine's own, and a run changes only keys it made";
}

bool JournalValue(const std::wstring& key, const std::wstring& name, std::string& why)
{
    why = KeyAppeared(key);
    if (!why.empty())
        return false;
    // Removing the made key takes its values along, so they need no entries of their own.
    if (Made(key))
        return true;
    if (!KeyWasThere(key) || !KeyThere(key)) {
        Entries().push_back({"absent-key", {OutermostMissing(key)}});
        return Save(why);
    }
    // Only the first state counts: on a second write the value read now would be the run's own,
    // and putting that back would lose the user's.
    for (const JournalEntry& entry : Entries()) {
        if (entry.kind == "value" && SameText(entry.fields[0], key) && SameText(entry.fields[1], name))
            return true;
    }
    std::wstring type, bytes;
    if (!ReadValueAsHex(key, name, type, bytes)) {
        why = "cannot read the value \"" + Ansi(name) + "\" of HKEY_CURRENT_USER\\" + Ansi(key);
        return false;
    }
    Entries().push_back({"value", {key, name, type, bytes}});
    return Save(why);
}

// Takes out only an entry for this exact key; one for a key above it stays, and Made still answers
// true for this key through it.
bool ForgetKey(const std::wstring& key, std::string& why)
{
    auto& entries = Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const JournalEntry& entry) {
                                     return entry.kind == "absent-key" && SameText(entry.fields[0], key);
                                 }),
                  entries.end());
    return Save(why);
}

bool JournalMadeFolder(const std::wstring& folder, std::string& why)
{
    Entries().push_back({"folder", {folder}});
    return Save(why);
}

// Hashes the source, so the entry can be saved before the copy exists, and PutBack later knows the
// copy by this hash.
bool JournalPlacedFile(const std::wstring& path, const std::wstring& copiedFrom, std::string& why)
{
    std::wstring hash = FileSha256(copiedFrom);
    if (hash.empty()) {
        why = "cannot read " + Ansi(copiedFrom) + ": error " + std::to_string(GetLastError());
        return false;
    }
    Entries().push_back({"file", {path, hash}});
    return Save(why);
}

// Values put back keep their entries, so if rows change them again the old bytes are still the
// ones to restore. It stops at the first failure, unlike PutBackRun.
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
    // Until this save the file still names the removed keys; RemoveMadeKey takes a key that is
    // gone as done, so a crash in between can still be put back.
    return !removed || Save(why);
}

bool PutBackRun(std::string& why)
{
    std::vector<std::string> notBack;
    // Goes on after a failure so that one stuck entry does not keep the rest from going back. The
    // list is left as it is, for RunFolders and for another try.
    for (const JournalEntry& entry : Entries()) {
        std::string failed = PutBack(entry);
        if (!failed.empty())
            notBack.push_back(failed);
    }
    if (!notBack.empty()) {
        why = "not put back: ";
        for (const std::string& failed : notBack)
            why += failed + (&failed == &notBack.back() ? "" : "; ");
        why += ". The record " + Ansi(JournalPath()) + " stays: once that is put back by hand, run-tests.cmd "
               "--put-back again, or set the record aside with run-tests.cmd --set-aside-record";
        return false;
    }
    // Deleted last, once all entries are back: a crash earlier leaves the journal for another
    // put-back.
    if (!DeleteFileW(JournalPath().c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        why = "all is back, but the record " + Ansi(JournalPath()) + " stays: error " + std::to_string(GetLastError());
        return false;
    }
    Entries().clear();
    return true;
}

bool PutBackStoppedRun(const RunReach& reach, std::string& why)
{
    Reach() = reach;
    if (!Load(why)) {
        Entries().clear();
        return false;
    }
    std::string foreign;
    // All entries are checked before the first is put back, so one that is not the run's stops the
    // whole put-back with nothing changed.
    for (const JournalEntry& entry : Entries()) {
        if (!Vouched(entry, reach))
            foreign += (foreign.empty() ? "" : "; ") + Named(entry);
    }
    if (!foreign.empty()) {
        why = Ansi(JournalPath()) + " names what no run of these tests changes, so nothing was put back: " + foreign
              + ". Put back by hand what the run changed, then set the record aside with: run-tests.cmd "
                "--set-aside-record";
        Entries().clear();
        return false;
    }
    return PutBackRun(why);
}

bool SetAsideJournal(std::string& why)
{
    std::string whyNotWhole;
    // The result only adds a note to the output: a damaged journal can be set aside too, and its
    // well-formed entries are listed.
    bool whole = Load(whyNotWhole);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t stamp[32];
    std::swprintf(stamp, 32, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    std::wstring path = JournalPath();
    std::wstring aside = path.substr(0, path.size() - 4) + L"-set-aside-" + stamp + L".txt";
    // Without MOVEFILE_REPLACE_EXISTING the move fails where that name is taken, so no journal set
    // aside earlier is overwritten.
    if (!MoveFileExW(JournalPath().c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        why = "cannot set " + Ansi(JournalPath()) + " aside: error " + std::to_string(GetLastError());
        return false;
    }
    std::printf("Set the stopped run's record aside as %s. Runs may start again; what it names stays as that run "
                "left it:\n",
                Ansi(aside).c_str());
    if (!whole)
        std::printf("  (the record is not whole: read it for what it names)\n");
    for (const JournalEntry& entry : Entries())
        std::printf("  %s\n", WhatItIs(entry).c_str());
    Entries().clear();
    return true;
}
