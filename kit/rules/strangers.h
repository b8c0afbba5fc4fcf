// The search for strangers: where Windows looks for a program the launcher
// starts by a bare name, whether the launcher could reach a program the
// suite did not place, and a Debugger that Image File Execution Options
// name, which Windows would start instead.
#pragma once

#include <string>
#include <vector>

// Where CreateProcess looks for a program started by a bare name.
struct SearchPlaces {
    std::wstring programFolder;  // the folder of the program that starts it
    std::wstring workingFolder;  // that program's working folder
    bool searchesWorkingFolder;  // NoDefaultCurrentDirectoryInExePath is not set
    std::wstring systemFolder;   // as that program sees it (SysWOW64 for 32 bits under WOW64)
    std::wstring windowsFolder;  // the system's, not a terminal-server user's own
    std::wstring path;           // PATH, as it is
};
// The folders searched, in order: the program's, the working folder where
// Windows searches it, the system folders, the Windows folder, then each
// PATH folder, one not rooted taken from the working folder.
std::vector<std::wstring> SearchFolders(const SearchPlaces& places);
// Why the launcher could start a program the suite did not place, given what
// the search finds for each child name in turn (empty where nothing): the
// first name's file, or, should Windows refuse it, the second's. Empty where
// every file it could reach is one of those placed.
std::string StrangerReached(const std::vector<std::wstring>& foundPerName, const std::vector<std::wstring>& placed);
// The search of this machine for a program in one folder working in
// another: the Unicode PATH, and the system's Windows folder, not a
// terminal-server user's own.
SearchPlaces SearchOnThisMachine(const std::wstring& programFolder, const std::wstring& workingFolder);
// Notes, before the first row, each program of a child's name in the
// folders every row's search shares (the system's, the Windows folder,
// PATH's): one found later has appeared during the run.
void NoteStrangersAtTheStart();
bool StrangerWasThere(const std::wstring& path);
// The file CreateProcess runs for a bare program name: empty where no folder
// of the search holds it.
std::wstring FoundBySearch(const char* name, const SearchPlaces& places);
// Where a program of this name has a value "Debugger" in Image File
// Execution Options, in either registry view: that value, named. Empty
// where there is none.
std::string DebuggerFor(const std::string& program);
