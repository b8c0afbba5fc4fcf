// The run's journal on disk: one entry a line, its fields separated by tabs,
//   folder <path>                          a folder the run made, to remove
//   absent-key <key>                       a key the run made, to remove
//   value <key> <name> <type> <hex bytes>  a value as it was; type "none": not there
//   file <path> <sha256>                   a file placed, to remove while it is the same
// between a first line naming the journal and a last line "end", in UTF-8
// with CRLF line ends.
#pragma once

#include <string>
#include <vector>

struct JournalEntry {
    std::string kind;
    std::vector<std::wstring> fields;
};

// Replaces the journal whole (written beside, flushed, renamed into place):
// a crash leaves the old one or the new one.
bool SaveJournal(const std::wstring& path, const std::vector<JournalEntry>& entries, std::string& why);
// The journal as a stopped run left it: every well-formed entry, and whether
// it is whole (its first and last lines there, every line well formed).
// Neither it nor a link in its place is followed.
bool LoadJournal(const std::wstring& path, std::vector<JournalEntry>& entries, std::string& why);
