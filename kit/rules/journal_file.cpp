// The journal's form on disk.
#include "rules/journal_file.h"

#include "windows/files.h"
#include "windows/text.h"

namespace {

// Writes a list of entries to one text file and reads it back, judging on the way in whether the
// file is complete. Saving builds the full text in memory, writes it to a second file beside the
// journal and renames that over the old one. Loading splits the text at CRLF and then at tabs, and
// checks each entry's kind and field count, so a new kind has to be added to that check or a saved
// journal will not load.
const char FirstLine[] = "launcher-tests record 1";
const char LastLine[] = "end";

std::wstring Join(const JournalEntry& entry)
{
    std::wstring line = Wide(entry.kind);
    for (const std::wstring& field : entry.fields)
        line += L"\t" + field;
    return line;
}

}  // namespace

bool SaveJournal(const std::wstring& path, const std::vector<JournalEntry>& entries, std::string& why)
{
    std::string text = std::string(FirstLine) + "\r\n";
    for (const JournalEntry& entry : entries)
        text += Utf8(Join(entry)) + "\r\n";
    text += std::string(LastLine) + "\r\n";
    std::wstring next = path + L".new";
    HANDLE file = CreateFileW(next.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool saved = file != INVALID_HANDLE_VALUE
                 && WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
                 && written == text.size() && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // The rename comes only after a complete write, a flush and the closing of the handle, which
    // was opened without sharing and would block the move.
    saved = saved && MoveFileExW(next.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!saved) {
        why = "cannot write the run's record " + Ansi(path) + ": error " + std::to_string(GetLastError());
        DeleteFileW(next.c_str());
    }
    return saved;
}

bool LoadJournal(const std::wstring& path, std::vector<JournalEntry>& entries, std::string& why)
{
    if (IsLink(path)) {
        why = Ansi(path) + " is a link, not a record a run wrote: nothing was put back";
        return false;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "cannot read " + Ansi(path) + ": error " + std::to_string(GetLastError());
        return false;
    }
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);

    std::vector<std::string> lines;
    // A last piece without CRLF is dropped: "a", CRLF, "bc" gives the one line "a".
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
        end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
    }
    const std::string ending = std::string(LastLine) + "\r\n";
    bool whole = text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0
                 && lines.size() >= 2 && lines.front() == FirstLine;
    entries.clear();
    for (size_t i = 1; i < lines.size(); ++i) {
        // "end" counts as the end mark only in last place; earlier it is parsed as an entry, fits
        // no kind and makes the journal not whole.
        if (lines[i] == LastLine && i + 1 == lines.size())
            break;
        std::wstring line = Wide(lines[i]);
        JournalEntry entry;
        size_t tab = line.find(L'\t');
        entry.kind = Utf8(line.substr(0, tab));
        // For "file", tab, "P", tab, "H" the tabs are at 4 and 6, so the fields are substr(5, 1),
        // "P", and the rest from 7, "H". Two tabs in a row give an empty field, which keeps the
        // count right.
        while (tab != std::wstring::npos) {
            size_t next = line.find(L'\t', tab + 1);
            entry.fields.push_back(line.substr(tab + 1, next == std::wstring::npos ? next : next - tab - 1));
            tab = next;
        }
        std::string bytes;
        // The hex bytes are decoded only to see that they can be; of a file's hash only the length
        // is checked.
        bool wellFormed = (entry.kind == "folder" && entry.fields.size() == 1)
                          || (entry.kind == "absent-key" && entry.fields.size() == 1)
                          || (entry.kind == "value" && entry.fields.size() == 4 && FromHex(entry.fields[3], bytes))
                          || (entry.kind == "file" && entry.fields.size() == 2 && entry.fields[1].size() == 64);
        // Well-formed entries are kept even where the result is false: SetAsideJournal lists them,
        // while PutBackStoppedRun clears them.
        if (wellFormed)
            entries.push_back(entry);
        whole = whole && wellFormed;
    }
    if (!whole)
        why = Ansi(path) + " is not a whole record of a run (it may have been cut short): nothing was put back. "
                          "Put back by hand what it names, then set it aside with: run-tests.cmd --set-aside-record";
    return whole;
}
