// The checks of what a run may change.
#include "rules/run_reach.h"

#include "windows/registry.h"
#include "windows/text.h"
#include "rules/the_launcher.h"

#include <algorithm>

namespace {

bool Among(const std::vector<std::wstring>& list, const std::wstring& text)
{
    return std::any_of(list.begin(), list.end(), [&](const std::wstring& item) { return SameText(item, text); });
}

// A path from a drive's root or a share, not from wherever the current
// folder is: so neither a relative path nor an empty or relative allowed
// parent can match.
bool Absolute(const std::wstring& path)
{
    bool fromDrive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
    return fromDrive || (path.size() >= 3 && path.compare(0, 2, L"\\\\") == 0);
}

// The name of what the path leads to, where the path is absolute and
// directly in one of the folders; else empty.
std::wstring NameIn(const std::wstring& path, const std::vector<std::wstring>& folders)
{
    size_t split = path.rfind(L'\\');
    if (!Absolute(path) || split == std::wstring::npos || !Among(folders, path.substr(0, split)))
        return L"";
    return path.substr(split + 1);
}

// launcher-tests-<number>, or launcher-tests-<number>-<number>: the name of a folder a run makes.
bool RunFolderName(const std::wstring& name)
{
    const std::wstring prefix = L"launcher-tests-";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::wstring number = name.substr(prefix.size());
    size_t dash = number.find(L'-');
    auto digits = [](const std::wstring& text) {
        return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    return digits(number.substr(0, dash)) && (dash == std::wstring::npos || digits(number.substr(dash + 1)));
}

// The path is the folder or lies in it.
bool InFolder(const std::wstring& path, const std::wstring& folder)
{
    return path.size() >= folder.size() && SameText(path.substr(0, folder.size()), folder)
           && (path.size() == folder.size() || path[folder.size()] == L'\\');
}

}  // namespace

bool RunFolder(const std::wstring& path, const RunReach& reach)
{
    return RunFolderName(NameIn(path, reach.folderParents));
}

bool RunFile(const std::wstring& path, const RunReach& reach)
{
    return Among(reach.fileNames, NameIn(path, reach.fileFolders));
}

bool RunKey(const std::wstring& key, const RunReach& reach)
{
    return Among(reach.keys, key);
}

bool RunValue(const std::wstring& key, const std::wstring& name, const RunReach& reach)
{
    return std::any_of(reach.values.begin(), reach.values.end(), [&](const auto& value) {
        return SameText(value.first, key) && SameText(value.second, name);
    });
}

bool RowWrote(const std::wstring& key, const std::wstring& name, const std::wstring& text, const RunReach& reach,
              const std::vector<std::wstring>& runFolders)
{
    if (!RunValue(key, name, reach))
        return false;
    if (!SameText(key, Wide(ExtrasKey)) || !SameText(name, L"Extension path"))
        return true;
    // A row's folder, or the root of the drive it is on, where a row starts the launcher too.
    return text == Wide(StagedExtensionPath)
           || std::any_of(runFolders.begin(), runFolders.end(), [&](const std::wstring& folder) {
                  return !text.empty() && (InFolder(text, folder) || (text.size() == 3 && SameText(text, folder.substr(0, 3))));
              });
}

std::string NotAsARunLeftIt(HKEY key, const std::wstring& name, const RunReach& reach,
                            const std::vector<std::wstring>& runFolders)
{
    KeyContents contents;
    if (!ReadKeyContents(key, contents))
        return "it cannot be read whole";
    if (contents.link)
        return "it is a symbolic link, which a run never makes";
    for (const auto& value : contents.values) {
        if (!RowWrote(name, value.first, value.second, reach, runFolders))
            return "it holds the value \"" + Ansi(value.first) + "\", which is not as a row leaves it";
    }
    for (const std::wstring& subkeyName : contents.subkeys) {
        std::wstring path = name + L"\\" + subkeyName;
        HKEY subkey;
        if (!RunKey(path, reach) || OpenKeyAsItself(key, subkeyName, subkey) != ERROR_SUCCESS)
            return "it holds the key " + Ansi(subkeyName) + ", which no row makes";
        std::string why = NotAsARunLeftIt(subkey, path, reach, runFolders);
        RegCloseKey(subkey);
        if (!why.empty())
            return why;
    }
    return "";
}
