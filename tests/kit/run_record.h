// What a run changes outside its work folder, written down before it changes
// it, so that the run, or the next one if it was stopped, puts it back:
// - a key that was not there, to remove (the rows may do anything in it);
// - a value of a key that was there, with its type and bytes or its absence
//   (in such a key the rows change values and nothing else: never the key
//   itself, its owner or its access list);
// - a file placed in a system folder, with its SHA-256, removed only while
//   it is still the file placed;
// - the work folder, and any other folder the run made.
// The record lives in %LOCALAPPDATA%\launcher-tests-record, which a logoff
// keeps. It is replaced whole (written beside, flushed, renamed into place),
// and read whole and checked before anything is put back.
#pragma once

#include <string>
#include <vector>

// Where the record is kept.
std::wstring RecordPath();
// A stopped run's record is there.
bool RecordLeft();

// Begins the run's record: its work folder, and for each key whether it is
// there. False, with why, where it cannot be written: then nothing may change.
bool StartRecord(const std::wstring& workFolder, const std::vector<std::wstring>& keys, std::string& why);
// Whether the key was there before the run (it is this machine's own).
bool KeyWasThere(const std::wstring& key);
// Before a row sets a value: notes the value's state now, or the key's
// absence, unless the record holds it already.
bool RecordValue(const std::wstring& key, const std::wstring& name, std::string& why);
// Once the run has made a folder outside its work folder (CreateDirectory
// made it, so it is the run's own), before anything is put in it.
bool RecordMadeFolder(const std::wstring& folder, std::string& why);
// Before a file is copied to a path outside the work folder: its path and
// the hash of the file copied there.
bool RecordFile(const std::wstring& path, const std::wstring& copiedFrom, std::string& why);

// Puts the keys and values back as the record has them: after each row.
bool PutBackKeys(std::string& why);
// Reads the record whole, checks it, then puts back all it holds, removes
// the work folder and, once all is back, the record. Prints what it did.
// False, with the record kept, where something is not back.
bool PutBackRun(std::string& why);
// Renames a stopped run's record aside, so that runs may start again, and
// says what stays as that run left it.
bool SetAsideRecord(std::string& why);
