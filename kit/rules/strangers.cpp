// The search for strangers, and Image File Execution Options.
#include "rules/strangers.h"

#include "windows/text.h"
#include "rules/the_launcher.h"
#include "rules/this_machine.h"

#include <windows.h>

#include <algorithm>

// Works out which files Windows could run for a bare program name. SearchOnThisMachine collects
// the places from this process, SearchFolders turns them into an ordered list of folders, and
// FoundBySearch walks that list to the first file of the name. What it finds for each child name
// goes to StrangerReached along with the paths that were placed. NoteStrangersAtTheStart fills a
// list that lasts as long as the process and StrangerWasThere reads it, so until the first has run
// the second answers false for every path. DebuggerFor stands apart and reads only the registry.
std::vector<std::wstring> SearchFolders(const SearchPlaces& places)
{
    std::vector<std::wstring> folders = {places.programFolder};
    if (places.searchesWorkingFolder)
        folders.push_back(places.workingFolder);
    folders.push_back(places.systemFolder);
    folders.push_back(places.windowsFolder + L"\\System");
    folders.push_back(places.windowsFolder);
    const std::wstring& path = places.path;
    // The last entry has no semicolon after it, so std::min turns npos into the end of the string
    // and start then steps past it. "C:\a;;D:\b" is cut at 0, 5 and 6 into "C:\a", an empty entry
    // that is skipped, and "D:\b".
    for (size_t start = 0, end; start < path.size(); start = end + 1) {
        end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        if (folder.empty())
            continue;
        // With the working folder D:\work, "tools" becomes D:\work\tools, "\tools" becomes
        // D:\tools, and "\\server\share" stays as it is.
        bool rooted = folder[0] == L'\\' || (folder.size() > 1 && folder[1] == L':');
        if (!rooted)
            folder = places.workingFolder + L"\\" + folder;
        else if (folder[0] == L'\\' && (folder.size() < 2 || folder[1] != L'\\'))
            folder = places.workingFolder.substr(0, 2) + folder;  // rooted on the working folder's drive
        folders.push_back(folder);
    }
    // Callers join with a backslash of their own, so one at the end is dropped: "C:\" becomes
    // "C:", and then "C:\name".
    for (std::wstring& folder : folders) {
        if (folder.size() > 1 && folder.back() == L'\\')
            folder.pop_back();
    }
    return folders;
}

std::string StrangerReached(const std::vector<std::wstring>& foundPerName, const std::vector<std::wstring>& placed)
{
    for (const std::wstring& found : foundPerName) {
        bool ours = found.empty() || std::any_of(placed.begin(), placed.end(), [&](const std::wstring& path) {
                        return lstrcmpiW(path.c_str(), found.c_str()) == 0;
                    });
        if (!ours)
            return "stranger: the launcher could start " + Utf8(found) + ", a program the suite did not place";
    }
    return "";
}

SearchPlaces SearchOnThisMachine(const std::wstring& programFolder, const std::wstring& workingFolder)
{
    wchar_t system[MAX_PATH], windows[MAX_PATH];
    // 32767 characters is the most a variable can hold. The call returns the length without the
    // closing null, or 0 where PATH is not set, which leaves path empty.
    std::wstring path(32767, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], static_cast<DWORD>(path.size())));
    return {programFolder,
            workingFolder,
            Machine().searchesWorkingFolder,
            std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)),
            std::wstring(windows, GetSystemWindowsDirectoryW(windows, MAX_PATH)),
            path};
}

static std::vector<std::wstring>& StrangersAtTheStart()
{
    static std::vector<std::wstring> noted;
    return noted;
}

void NoteStrangersAtTheStart()
{
    // Both of these folders differ from row to row, so they are left blank here, and the loop
    // skips the blank program folder.
    SearchPlaces shared = SearchOnThisMachine(L"", L"");
    shared.searchesWorkingFolder = false;
    for (const char* name : {PrimaryName, FallbackName}) {
        for (const std::wstring& folder : SearchFolders(shared)) {
            std::wstring candidate = folder + L"\\" + Wide(name, CP_ACP);
            if (!folder.empty() && GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
                StrangersAtTheStart().push_back(candidate);
        }
    }
}

bool StrangerWasThere(const std::wstring& path)
{
    return std::any_of(StrangersAtTheStart().begin(), StrangersAtTheStart().end(),
                       [&](const std::wstring& noted) { return lstrcmpiW(noted.c_str(), path.c_str()) == 0; });
}

std::wstring FoundBySearch(const char* name, const SearchPlaces& places)
{
    for (const std::wstring& folder : SearchFolders(places)) {
        std::wstring candidate = folder + L"\\" + Wide(name, CP_ACP);
        DWORD attributes = GetFileAttributesW(candidate.c_str());
        // A folder that bears the program's name does not end the search; the next place is tried.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return candidate;
    }
    return L"";
}

std::string DebuggerFor(const std::string& program)
{
    const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\" + program;
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY opened;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
            continue;
        // Null buffers ask only whether the value exists, so one of any type or length counts.
        bool set = RegQueryValueExA(opened, "Debugger", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(opened);
        if (!set)
            continue;
        std::string inView = !Machine().sixtyFourBit ? "" : view == KEY_WOW64_64KEY ? " in the 64-bit view" : " in the 32-bit view";
        return "debugger: HKEY_LOCAL_MACHINE\\" + key + " has a value \"Debugger\"" + inView +
               ": Windows would start the program it names instead of " + program +
               ", a program the suite did not place";
    }
    return "";
}
