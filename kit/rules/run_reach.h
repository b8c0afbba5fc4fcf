// What a run may change, and so all its record may name and all a put-back
// may act on: each folder, file, key and value checked for its place and,
// where a row left it, its shape, before anything is done with it.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

struct RunReach {
    std::vector<std::wstring> keys;                             // keys it may make, below HKEY_CURRENT_USER
    std::vector<std::pair<std::wstring, std::wstring>> values;  // values it may change: key, name
    std::vector<std::wstring> folderParents;  // where it makes folders named launcher-tests-<number>
    std::vector<std::wstring> fileFolders;    // where it places programs of the names below
    std::vector<std::wstring> fileNames;
};

// What a row stages in a launcher's key it makes, as an earlier run or
// another program would have left it.
const char StagedExtensionPath[] = "C:\\old place";
const char StagedOtherValue[] = "Other value";

// By an absolute path, directly in a place the run may use: a folder named
// launcher-tests-<number>[-<number>], a file of one of the names.
bool RunFolder(const std::wstring& path, const RunReach& reach);
bool RunFile(const std::wstring& path, const RunReach& reach);
bool RunKey(const std::wstring& key, const RunReach& reach);
bool RunValue(const std::wstring& key, const std::wstring& name, const RunReach& reach);
// The value is as a row may leave it: one the run may change, and, for the
// launcher's own, a folder of the run (in one of runFolders, or the root of
// its drive) or what a row stages. The text is empty for a value that is no
// string.
bool RowWrote(const std::wstring& key, const std::wstring& name, const std::wstring& text, const RunReach& reach,
              const std::vector<std::wstring>& runFolders);
// Why the key, opened as itself, is not as a run leaves it: a link, a value
// no row wrote, a subkey no row makes or not as a run leaves it. Empty where
// it is.
std::string NotAsARunLeftIt(HKEY key, const std::wstring& name, const RunReach& reach,
                            const std::vector<std::wstring>& runFolders);
