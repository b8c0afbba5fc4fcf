// The run's work folder: made before the first row, in the folder
// WorkFolderParent names, with an access list of its own; the rows' folders
// in it; and the run's own copies of the kit's programs, made there once,
// the only programs the rows start or place.
#pragma once

#include <string>

// A folder of the run's own in the parent given (with its trailing
// backslash), named for this process, never one that is there, with an
// access list of its own, never its parent's, which may let others in:
// SYSTEM, Administrators and, not elevated, this user. Empty where none can
// be made.
std::string MakeWorkFolder(const std::string& parent);
// The run's work folder, once made; removed after the last row.
std::string& WorkFolder();
bool InWorkFolder(const std::string& path);
// The run's copies of the kit's programs, in its work folder.
std::string ProgramFolder();
// Copies them there from the folder the suite was started from, where the
// kit was unzipped, by their Unicode names, before the first row.
bool CopyKitPrograms(std::string& why);
// The user asked for the rows that write in system folders (--system-folders).
bool& WritesSystemFolders();
