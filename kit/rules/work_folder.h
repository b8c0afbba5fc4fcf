// The run's work folder: made before the first row, in the folder
// WorkFolderParent names, with an access list of its own; the rows' folders
// in it; and the run's own copies of the kit's programs, made there once,
// the only programs the rows start or place.
#pragma once

#include <string>
#include <vector>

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
// kit was unzipped, by their Unicode names, before the first row; elevated,
// it keeps each copy only where it is the bytes this kit was built with
// (kit_programs.h). False, with why, where one cannot be copied.
bool CopyKitPrograms(std::string& why);
// Why the run has no copy of the kit's program of this name (beside the
// suite) to use, for the rows that need it to fail with; empty where it has
// one, or where it is an optional one the kit lacks.
std::string WhyNotUsed(const std::string& program);
// Why each of the kit's programs that is not used is not.
std::vector<std::string> ProgramsNotUsed();
// The user asked for the rows that write in system folders (--system-folders).
bool& WritesSystemFolders();
