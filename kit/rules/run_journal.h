// What a run changes outside its work folder, written down before it changes
// it, so that the run, or the next one if it was stopped, puts it back:
// - a key the run makes (one that was not there), to remove whole, through
//   a handle to the key itself, and only while it holds nothing but what
//   rows write;
// - a value of a key that was there, with its type and bytes or its absence
//   (in such a key the rows change values and nothing else: never the key
//   itself, its owner or its access list), put back only while it is as a
//   row leaves it;
// - a file placed in a system folder, with its SHA-256, removed only while
//   it is still the file placed;
// - the work folder, and any other folder the run made.
// It is kept where journal_home.h says, and replaced whole (written beside,
// flushed, renamed into place). A stopped run's journal is read whole, and
// acted on only where every entry is one a run could have written; neither
// it nor its folder may be a link.
// Users know it as the run's record: record.txt, and run-tests.cmd's
// --put-back and --set-aside-record, which act on it.
#pragma once

#include "rules/run_reach.h"

#include <string>
#include <vector>

// Begins the run's journal: its work folder, what the run may change, and
// which keys the run may make are not there now. False, with why, where it
// cannot be written: then nothing may change.
bool StartJournal(const std::wstring& workFolder, const RunReach& reach, std::string& why);
// Whether the key was there before the run (it is this machine's own).
bool KeyWasThere(const std::wstring& key);
// Why a key that was not there before the run is not the run's to change:
// it has appeared since, made by someone else. Empty where it is the run's.
std::string KeyAppeared(const std::wstring& key);
// Before a row sets a value: notes the value's state now or, where the key
// is not there (the run makes it), that the run makes the key, unless the
// journal holds it already.
bool JournalValue(const std::wstring& key, const std::wstring& name, std::string& why);
// The run did not make a key after all (someone else had just made it).
bool ForgetKey(const std::wstring& key, std::string& why);
// Once the run has made a folder outside its work folder (CreateDirectory
// made it, so it is the run's own), before anything is put in it.
bool JournalMadeFolder(const std::wstring& folder, std::string& why);
// Before a file is copied to a path outside the work folder: its path and
// the hash of the file copied there.
bool JournalPlacedFile(const std::wstring& path, const std::wstring& copiedFrom, std::string& why);

// Puts the keys and values back as the journal has them: after each row.
bool PutBackKeys(std::string& why);
// Puts back all this run's journal holds, removes the work folder and, once
// all is back, the journal's own file (record.txt). False, with the journal kept, where something is
// not back.
bool PutBackRun(std::string& why);
// Reads a stopped run's journal whole and checks it: every entry within what
// a run may change, neither the journal nor its folder a link. Then puts it
// back as PutBackRun does; else changes nothing and names what it refused.
bool PutBackStoppedRun(const RunReach& reach, std::string& why);
// Renames a stopped run's journal aside, so that runs may start again, and
// says what stays as that run left it.
bool SetAsideJournal(std::string& why);
