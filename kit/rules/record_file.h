// The run's record on disk: one entry a line, its fields separated by tabs,
//   folder <path>                          a folder the run made, to remove
//   absent-key <key>                       a key the run made, to remove
//   value <key> <name> <type> <hex bytes>  a value as it was; type "none": not there
//   file <path> <sha256>                   a file placed, to remove while it is the same
// between a first line naming the record and a last line "end", in UTF-8
// with CRLF line ends.
#pragma once

#include <string>
#include <vector>

struct RecordEntry {
    std::string kind;
    std::vector<std::wstring> fields;
};

// Replaces the record whole (written beside, flushed, renamed into place):
// a crash leaves the old one or the new one.
bool SaveRecord(const std::wstring& path, const std::vector<RecordEntry>& entries, std::string& why);
// The record as a stopped run left it: every well-formed entry, and whether
// it is whole (its first and last lines there, every line well formed).
// Neither it nor a link in its place is followed.
bool LoadRecord(const std::wstring& path, std::vector<RecordEntry>& entries, std::string& why);
