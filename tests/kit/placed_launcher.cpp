// The suite's fixture and helpers: text conversions, the registry, error boxes.
#include "placed_launcher.h"

#include "run_record.h"

#include <algorithm>
#include <cstdlib>

DWORD HangGuardMs()
{
    static const DWORD guard = [] {
        const char* seconds = std::getenv("LAUNCHER_TEST_HANG_GUARD_SECONDS");
        unsigned long set = seconds != nullptr ? std::strtoul(seconds, nullptr, 10) : 0;
        return static_cast<DWORD>((set > 0 ? set : 150) * 1000);
    }();
    return guard;
}

std::wstring KitFolder()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind(L'\\'));
}

std::string& WorkFolder()
{
    static std::string folder;
    return folder;
}

std::string ProgramFolder()
{
    return WorkFolder() + "\\programs";
}

// The kit's programs that rows start or place, by their names beside the
// suite; those marked optional a kit may lack (the Wine runs stage them).
const struct {
    const char* name;
    bool optional;
} KitPrograms[] = {{"launcher.exe", false},           {"launcher_system_codepage.exe", false},
                   {"recording_child.exe", false},    {"recording_child_x64.exe", false},
                   {"relocating_loader.exe", false},  {"value_reader_x64.exe", false},
                   {"planted_library.dll", true},     {"signing-test\\launcher-signed.exe", true}};

bool CopyKitPrograms(std::string& why)
{
    std::wstring programs = Wide(ProgramFolder(), CP_ACP);
    CreateDirectoryW(programs.c_str(), nullptr);
    CreateDirectoryW((programs + L"\\signing-test").c_str(), nullptr);
    for (const auto& program : KitPrograms) {
        std::wstring from = KitFolder() + L"\\" + Wide(program.name), to = programs + L"\\" + Wide(program.name);
        if (program.optional && GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        // Cleared of the read-only mark a kit copied from a disc carries, so the copy can be removed.
        if (!CopyFileW(from.c_str(), to.c_str(), TRUE) || !SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL)) {
            why = "cannot copy " + Utf8(from) + " into the work folder: error " + std::to_string(GetLastError());
            return false;
        }
    }
    return true;
}

static bool InWorkFolder(const std::string& path)
{
    return path.compare(0, WorkFolder().size() + 1, WorkFolder() + "\\") == 0;
}

bool& WritesSystemFolders()
{
    static bool asked = false;
    return asked;
}

bool RemoveFile(const std::wstring& path)
{
    // Setting a link's attributes would set those of what it leads to.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(path.c_str()) != 0;
}

bool RemoveTree(const std::wstring& folder)
{
    // A link is removed, never what it leads to, and its attributes are left
    // alone: setting them would set those of what it leads to.
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveDirectoryW(folder.c_str()) != 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName, path = folder + L"\\" + name;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                RemoveFile(path);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
    return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::wstring Wide(const std::string& text, UINT codePage)
{
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage)
{
    int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], length, nullptr,
                        nullptr);
    return narrow;
}

std::string StartError(DWORD error)
{
    std::string text = "error " + std::to_string(error);
    switch (error) {
    case ERROR_ACCESS_DISABLED_BY_POLICY:
        return text + " (blocked by AppLocker or a software restriction policy)";
    case 4551:  // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION
        return text + " (blocked by App Control for Business)";
    case 4559:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_OFFLINE
        return text + " (blocked by App Control, whose reputation service cannot be reached, as on a machine offline)";
    case 577:  // ERROR_INVALID_IMAGE_HASH
        return text + " (Windows cannot verify the program's signature, which code integrity policy requires)";
    case 4556:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_MALICIOUS
    case 4557:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_PUA
    case 4558:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_DANGEROUS_EXT
    case 4580:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_UNFRIENDLY_FILE
    case 4581:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_UNATTAINABLE
    case 4582:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_EXPLICIT_DENY_FILE
        return text + " (blocked by Smart App Control, which does not know this unsigned program)";
    case 225:  // ERROR_VIRUS_INFECTED
        return text + " (refused by antivirus, which takes the file for a virus or unwanted software)";
    case 226:  // ERROR_VIRUS_DELETED
        return text + " (refused by antivirus, which has removed the file)";
    default:
        return text;
    }
}

std::string StartRefused(const std::string& program, const std::string& folder)
{
    std::string line = program.substr(program.rfind('\\') + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder.c_str(),
                        &startup, &process))
        return StartError(GetLastError());
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, HangGuardMs());
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return "";
}

// Copies a file and clears the read-only mark a kit copied from a disc or by
// some copy tools carries, so the copy can be replaced and removed.
static bool CopyWritable(const std::string& from, const std::string& to, bool failIfExists)
{
    return CopyFileA(from.c_str(), to.c_str(), failIfExists) && SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
}

std::vector<std::wstring> SearchFolders(const SearchPlaces& places)
{
    std::vector<std::wstring> folders = {places.programFolder};
    if (places.searchesWorkingFolder)
        folders.push_back(places.workingFolder);
    folders.push_back(places.systemFolder);
    folders.push_back(places.windowsFolder + L"\\System");
    folders.push_back(places.windowsFolder);
    const std::wstring& path = places.path;
    for (size_t start = 0, end; start < path.size(); start = end + 1) {
        end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        if (folder.empty())
            continue;
        bool rooted = folder[0] == L'\\' || (folder.size() > 1 && folder[1] == L':');
        if (!rooted)
            folder = places.workingFolder + L"\\" + folder;
        else if (folder[0] == L'\\' && (folder.size() < 2 || folder[1] != L'\\'))
            folder = places.workingFolder.substr(0, 2) + folder;  // rooted on the working folder's drive
        folders.push_back(folder);
    }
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
            return "the launcher could start " + Utf8(found) + ", a program the suite did not place";
    }
    return "";
}

// The search of this machine for a program in one folder working in another:
// the Unicode PATH, and the system's Windows folder, not a terminal-server
// user's own.
static SearchPlaces SearchOnThisMachine(const std::wstring& programFolder, const std::wstring& workingFolder)
{
    wchar_t system[MAX_PATH], windows[MAX_PATH];
    std::wstring path(32767, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], static_cast<DWORD>(path.size())));
    return {programFolder,
            workingFolder,
            Machine().searchesWorkingFolder,
            std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)),
            std::wstring(windows, GetSystemWindowsDirectoryW(windows, MAX_PATH)),
            path};
}

// The file CreateProcess runs for a bare program name: empty where no folder of the search holds it.
static std::wstring FoundBySearch(const char* name, const SearchPlaces& places)
{
    for (const std::wstring& folder : SearchFolders(places)) {
        std::wstring candidate = folder + L"\\" + Wide(name, CP_ACP);
        DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return candidate;
    }
    return L"";
}

RegistryValue ReadValue(const char* keyName, const char* valueName)
{
    RegistryValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    char data[4096];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, valueName, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
        value.exists = true;
        value.bytes.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

std::string WideValue(const char* keyName, const char* valueName)
{
    std::string text = "(no value)";
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return text;
    wchar_t data[2048];
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, Wide(valueName).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size)
        == ERROR_SUCCESS)
        text = Utf8(std::wstring(data, size / sizeof(wchar_t)).c_str());
    RegCloseKey(key);
    return text;
}

std::string KeyClass(const char* keyName)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(no key)";
    char keyClass[256];
    DWORD length = sizeof keyClass;
    RegQueryInfoKeyA(key, keyClass, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    return std::string(keyClass, length);
}

void SetValue(HKEY key, const char* name, const std::string& text)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
}

void NeedNoExtrasKey()
{
    SKIP_UNLESS(!KeyWasThere(Wide(ExtrasKey)), ExtrasKeyIsTheMachines);
    std::string appeared = KeyAppeared(Wide(ExtrasKey));
    if (!appeared.empty())
        GTEST_SKIP() << appeared;
}

std::string CurrentUserSid()
{
    std::string text;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    char* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, user.data(), size, &size)
        && ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

void CreateExtrasKey(const char* keyClass, bool refused)
{
    NeedNoExtrasKey();
    if (::testing::Test::IsSkipped())
        return;
    std::string why;
    ASSERT_TRUE(RecordValue(Wide(ExtrasKey), L"Extension path", why)) << why;
    HKEY key;
    DWORD made = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ExtrasKey, 0, const_cast<char*>(keyClass), 0, KEY_ALL_ACCESS,
                              nullptr, &key, &made),
              ERROR_SUCCESS);
    if (made != REG_CREATED_NEW_KEY) {
        // Someone else made it a moment ago: it is theirs.
        RegCloseKey(key);
        ASSERT_TRUE(ForgetKey(Wide(ExtrasKey), why)) << why;
        GTEST_SKIP() << KeyAppeared(Wide(ExtrasKey));
    }
    SetValue(key, "Extension path", "C:\\old place");
    SetValue(key, "Other value", "left alone");
    if (refused) {
        // This user may read it, change its access list and remove it; nobody else may do anything.
        std::string readable = "D:P(A;;KRWDSD;;;" + CurrentUserSid() + ")";
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(readable.c_str(), SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
        LocalFree(descriptor);
    }
    RegCloseKey(key);
}

static std::string WineSettingsKey(const std::string& program)
{
    return "Software\\Wine\\AppDefaults\\" + program;
}

void SetWineSetting(const std::string& program, const std::string& subKey, const char* name,
                    const std::string& value)
{
    std::string path = WineSettingsKey(program) + (subKey.empty() ? "" : "\\" + subKey);
    std::string why = KeyAppeared(Wide(path));
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(RecordValue(Wide(path), Wide(name), why)) << why;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetValue(key, name, value);
    RegCloseKey(key);
}

void SetLauncherWindowsVersion(const std::string& version)
{
    if (!version.empty())
        SetWineSetting("launcher.exe", "", "Version", version);
}

std::vector<std::wstring> KeysTheRowsChange()
{
    std::vector<std::wstring> keys = {Wide(ExtrasKey)};
    if (Machine().wine) {
        for (const char* program : {"launcher.exe", PrimaryName, FallbackName})
            keys.push_back(Wide(WineSettingsKey(program)));
    }
    return keys;
}

// The environment as this 32-bit program sees it.
static std::wstring Environment(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

RunReach TheRunsReach()
{
    RunReach reach;
    for (const std::wstring& key : KeysTheRowsChange()) {
        std::wstring value = key == Wide(ExtrasKey) ? L"Extension path" : L"Version";
        reach.keys.push_back(key);
        reach.values.push_back({key, value});
        if (Machine().wine && key != Wide(ExtrasKey)) {
            reach.keys.push_back(key + L"\\DllOverrides");
            reach.values.push_back({key + L"\\DllOverrides", L"version"});
        }
    }
    std::wstring parent = Wide(WorkFolderParent(), CP_ACP);
    reach.folderParents = {parent.substr(0, parent.size() - 1), Environment(L"ProgramFiles")};
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    reach.fileFolders = {std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)),
                         std::wstring(windows, GetWindowsDirectoryW(windows, MAX_PATH)) + L"\\Sysnative"};
    reach.fileNames = {Wide(PrimaryName), Wide(FallbackName)};
    return reach;
}

namespace {

struct BoxSearch {
    DWORD processId;
    std::vector<ErrorBox> found;
};

// A window's text, asked of its program without waiting on it for long:
// another program's window may belong to a thread that does not answer.
std::string WindowText(HWND window)
{
    wchar_t text[256];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &length))
        return "";
    return Narrow(std::wstring(text, length), CP_ACP);
}

BOOL CALLBACK AddStaticText(HWND child, LPARAM text)
{
    char className[64];
    GetClassNameA(child, className, sizeof className);
    if (std::string(className) == "Static")
        *reinterpret_cast<std::string*>(text) += WindowText(child);
    return TRUE;
}

BOOL CALLBACK AddErrorBox(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId)
        return TRUE;
    char className[64];
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == "#32770" && WindowText(window) == "Error") {
        ErrorBox box{window, ""};
        EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&box.text));
        search->found.push_back(box);
    }
    return TRUE;
}

}  // namespace

std::vector<ErrorBox> ErrorBoxesOf(DWORD processId)
{
    BoxSearch search{processId, {}};
    EnumWindows(AddErrorBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void PlacedLauncher::SetUp()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name_.begin(), name_.end(), '/', '.');
    releaseName_ = "launcher-test-release-" + name_;
    release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName_.c_str());
    MoveTo(WorkFolder() + "\\" + name_);
}

void PlacedLauncher::TearDown()
{
    // Released, a held child ends; the launcher ends with it, or is ended here.
    SetEvent(release_);
    if (launcher_.hProcess != nullptr) {
        if (Running())
            TerminateProcess(launcher_.hProcess, 99);
        EXPECT_EQ(WaitForSingleObject(launcher_.hProcess, HangGuardMs()), WAIT_OBJECT_0) << "the launcher did not end";
    }
    ForgetLauncher();
    CloseHandle(release_);
    std::string why;
    EXPECT_TRUE(PutBackKeys(why)) << "the registry is not as the run found it: " << why;
    // A program's files can go once it has ended: wait for that.
    for (const std::string& path : placed_) {
        std::wstring wide = Wide(path, CP_ACP);
        EXPECT_TRUE(Eventually([&] { return RemoveFile(wide); })) << "left " << path << " behind: error "
                                                                  << GetLastError();
    }
    RemoveFolder();
}

void PlacedLauncher::MoveTo(const std::string& folder)
{
    RemoveFolder();
    folder_.clear();
    bool outside = !InWorkFolder(folder);
    if (outside)
        SKIP_UNLESS(WritesSystemFolders(), OnlyWithSystemFolders);
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
        if (GetLastError() == ERROR_ALREADY_EXISTS)
            GTEST_SKIP() << folder << " is there already, and a row never touches what it did not make";
        FAIL() << folder << ": error " << GetLastError();
    }
    folder_ = folder;
    std::string why;
    if (outside)
        ASSERT_TRUE(RecordMadeFolder(Wide(folder, CP_ACP), why)) << why;
    PlaceProgram("launcher.exe", "launcher.exe");
    program_ = LauncherPath();
}

void PlacedLauncher::PlaceProgram(const char* builtName, const char* programName)
{
    std::string path = folder_ + "\\" + programName;
    ASSERT_TRUE(CopyWritable(ProgramFolder() + "\\" + builtName, path, false))
        << builtName << " as " << path << ": error " << GetLastError();
    placed_.push_back(path);
}

void PlacedLauncher::PlaceAt(const char* builtName, const std::string& path)
{
    std::string source = ProgramFolder() + "\\" + builtName, why;
    if (!InWorkFolder(path)) {
        SKIP_UNLESS(WritesSystemFolders(), OnlyWithSystemFolders);
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << path << " is there already, and a row never overwrites what it did not place";
        // Written down first: a run stopped before the row's end leaves it to be put back.
        ASSERT_TRUE(RecordFile(Wide(path, CP_ACP), Wide(source, CP_ACP), why)) << why;
    }
    if (!CopyWritable(source, path, true)) {
        if (GetLastError() == ERROR_FILE_EXISTS)
            GTEST_SKIP() << path << " is there already, and a row never overwrites what it did not place";
        FAIL() << builtName << " as " << path << ": error " << GetLastError();
    }
    placed_.push_back(path);
}

void PlacedLauncher::UseRelocatingLoader()
{
    PlaceProgram("relocating_loader.exe", "relocating_loader.exe");
    program_ = folder_ + "\\relocating_loader.exe";
}

std::string PlacedLauncher::StrangerReachable(const std::string& directory)
{
    SearchPlaces places = SearchOnThisMachine(Wide(program_.substr(0, program_.rfind('\\')), CP_ACP),
                                              Wide(directory, CP_ACP));
    std::vector<std::wstring> placed;
    for (const std::string& path : placed_)
        placed.push_back(Wide(path, CP_ACP));
    std::vector<std::wstring> found = {FoundBySearch(PrimaryName, places), FoundBySearch(FallbackName, places)};
    auto ours = [&](const std::wstring& path) { return StrangerReached({path}, placed).empty(); };
    // Windows may refuse the first name's program (application control,
    // antivirus); then the launcher searches for the second. A copy of the
    // recording child beside the launcher is found first.
    if (!found[0].empty() && ours(found[0]) && !ours(found[1])) {
        PlaceChild(FallbackName);
        if (HasFatalFailure())
            return "";
        placed.push_back(Wide(placed_.back(), CP_ACP));
        found[1] = FoundBySearch(FallbackName, places);
    }
    return StrangerReached(found, placed);
}

// Image File Execution Options: where a program of this name has a value
// "Debugger", in either registry view, Windows starts the program it names
// instead. The value, named; empty where there is none.
static std::string DebuggerFor(const std::string& program)
{
    const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\" + program;
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY opened;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
            continue;
        bool set = RegQueryValueExA(opened, "Debugger", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(opened);
        if (!set)
            continue;
        std::string inView = !Machine().sixtyFourBit ? "" : view == KEY_WOW64_64KEY ? " in the 64-bit view" : " in the 32-bit view";
        return "HKEY_LOCAL_MACHINE\\" + key + " has a value \"Debugger\"" + inView + ": Windows would start the "
               "program it names instead of " + program + ", a program the suite did not place";
    }
    return "";
}

std::string PlacedLauncher::WhyNotStart(const std::string& directory)
{
    std::string why = StrangerReachable(directory);
    for (const std::string& program : {program_.substr(program_.rfind('\\') + 1), std::string(PrimaryName),
                                       std::string(FallbackName)}) {
        if (why.empty())
            why = DebuggerFor(program);
    }
    return why.empty() ? KeyAppeared(Wide(ExtrasKey)) : why;
}

bool& LauncherStartsNothing()
{
    static bool seen = false;
    return seen;
}

void PlacedLauncher::Start(const std::string& commandLine, bool holdChild, std::string directory)
{
    if (LauncherStartsNothing())
        FAIL() << NotRunAfterAHang;
    if (directory.empty())
        directory = folder_;
    std::string why = WhyNotStart(directory);
    if (!why.empty())
        GTEST_SKIP() << why;
    // The launcher makes its key where it is not there: the run's, written down first.
    ASSERT_TRUE(RecordValue(Wide(ExtrasKey), L"Extension path", why)) << why;
    PrepareChild(holdChild);
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessA(program_.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               directory.c_str(), &startup, &launcher_))
        << program_ << " did not start: " << StartError(GetLastError());
    Resume();
}

void PlacedLauncher::StartWide(const std::wstring& commandLine, const std::wstring& directory)
{
    if (LauncherStartsNothing())
        FAIL() << NotRunAfterAHang;
    std::string why = WhyNotStart(Narrow(directory, CP_ACP));
    if (!why.empty())
        GTEST_SKIP() << why;
    // The launcher makes its key where it is not there: the run's, written down first.
    ASSERT_TRUE(RecordValue(Wide(ExtrasKey), L"Extension path", why)) << why;
    PrepareChild(false);
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(Wide(program_, CP_ACP).c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, directory.c_str(), &startup, &launcher_))
        << program_ << " did not start: " << StartError(GetLastError());
    Resume();
}

void PlacedLauncher::ForgetLauncher()
{
    if (launcher_.hProcess != nullptr) {
        CloseHandle(launcher_.hProcess);
        CloseHandle(launcher_.hThread);
    }
    launcher_ = {};
}

std::map<std::string, std::string> PlacedLauncher::RunToEnd(const char* builtName)
{
    std::string output = folder_ + "\\" + builtName + ".txt";
    SetEnvironmentVariableA("LAUNCHER_TEST_RECORD", output.c_str());
    std::string commandLine = builtName;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA((ProgramFolder() + "\\" + builtName).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                        nullptr, folder_.c_str(), &startup, &process)) {
        ADD_FAILURE() << builtName << " did not start: " << StartError(GetLastError());
        return {};
    }
    DWORD status = 0xDEAD;
    if (WaitForSingleObject(process.hProcess, HangGuardMs()) != WAIT_OBJECT_0) {
        ADD_FAILURE() << builtName << " did not end";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, HangGuardMs());
    }
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 0u) << builtName << " failed";
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ReadFields(output);
}

bool PlacedLauncher::StartedNothing()
{
    bool nothing = Running() && !RecordExists() && ErrorBoxesOf(launcher_.dwProcessId).empty();
    if (nothing)
        LauncherStartsNothing() = true;
    return nothing;
}

DWORD PlacedLauncher::ExitStatus()
{
    DWORD guard = LauncherStartsNothing() ? 0 : HangGuardMs();
    if (WaitForSingleObject(launcher_.hProcess, guard) != WAIT_OBJECT_0)
        ADD_FAILURE() << (StartedNothing() ? "the launcher started no child within the hang guard, and did not end"
                                           : "the launcher did not end");
    DWORD status = 0xDEAD;
    GetExitCodeProcess(launcher_.hProcess, &status);
    if (status != 1)
        return status;
    // Status 1: Windows refused every child. Application control and
    // antivirus do so; a child the row placed, started here, tells.
    for (const char* name : {PrimaryName, FallbackName}) {
        std::string child = folder_ + "\\" + name;
        if (std::find(placed_.begin(), placed_.end(), child) == placed_.end())
            continue;
        std::string refused = StartRefused(child, folder_);
        if (!refused.empty())
            ADD_FAILURE() << child << " cannot be started here: " << refused;
    }
    return status;
}

std::map<std::string, std::string> PlacedLauncher::Record()
{
    std::map<std::string, std::string> fields;
    // The launcher outlives its child, so once it has ended the record is
    // there or never will be. The child's rename holds the file open for
    // deletion a moment after it appears, and a reader that does not share
    // deletion is refused meanwhile: read until the record comes whole.
    auto whole = [&] {
        bool ended = !Running();
        fields = ReadFields(RecordPath());
        return ended || fields.count(LastRecordField) == 1;
    };
    if (LauncherStartsNothing())
        whole();
    else
        Eventually(whole);
    if (StartedNothing())
        ADD_FAILURE() << "the launcher started no child within the hang guard";
    else if (!RecordExists())
        ADD_FAILURE() << "the child left no record";
    else if (fields.count(LastRecordField) == 0)
        ADD_FAILURE() << "the child's record could not be read whole";
    return fields;
}

std::map<std::string, std::string> PlacedLauncher::ReadFields(const std::string& path)
{
    std::map<std::string, std::string> fields;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        size_t split = line.find('=');
        fields[line.substr(0, split)] = line.substr(split + 1);
    }
    return fields;
}

std::vector<ErrorBox> PlacedLauncher::BoxesBeforeTheLauncherEnds() const
{
    std::vector<ErrorBox> boxes;
    Eventually([&] {
        boxes = ErrorBoxesOf(launcher_.dwProcessId);
        // The box's frame can be found before its text is in place.
        return (!boxes.empty() && !boxes[0].text.empty()) || !Running();
    });
    return boxes;
}

void PlacedLauncher::DismissTheOneBox(const std::string& text) const
{
    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_EQ(boxes.size(), 1u) << "not one error box";
    EXPECT_EQ(boxes[0].text, text);
    PostMessageA(boxes[0].window, WM_COMMAND, IDOK, 0);
}

void PlacedLauncher::PrepareChild(bool holdChild)
{
    SetEnvironmentVariableA("LAUNCHER_TEST_RECORD", RecordPath().c_str());
    SetEnvironmentVariableA("LAUNCHER_TEST_RELEASE", holdChild ? releaseName_.c_str() : nullptr);
    // A held child also ends when the suite does, however the suite ends.
    SetEnvironmentVariableA("LAUNCHER_TEST_SUITE", std::to_string(GetCurrentProcessId()).c_str());
}

// Every launcher the suite starts, and what it starts in turn, ends when the
// suite ends, however it ends, even one left showing a box: the job goes with
// the suite's last handle. Where the suite runs in a job already and Windows
// cannot nest jobs (Windows 7), the launcher cannot join this one; then, as
// before, a row ends its launcher itself and a held child ends with the suite
// (recording_child.cpp).
static HANDLE EndsWithTheSuite()
{
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made != nullptr
            && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return job;
}

void PlacedLauncher::Resume()
{
    if (EndsWithTheSuite() != nullptr)
        AssignProcessToJobObject(EndsWithTheSuite(), launcher_.hProcess);
    // Wine ignores a class given at creation, so set it before the first instruction.
    SetPriorityClass(launcher_.hProcess, StartClass);
    ResumeThread(launcher_.hThread);
}

void PlacedLauncher::RemoveFolder()
{
    if (folder_.empty())
        return;
    std::wstring folder = Wide(folder_, CP_ACP);
    EXPECT_TRUE(Eventually([&] { return RemoveTree(folder); })) << "the row's folder " << folder_ << " stays";
}
