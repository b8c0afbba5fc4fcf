// What this machine can show, the skip reasons, and what only Wine stages.
#include "rules/this_machine.h"

#include "windows/files.h"
#include "windows/processes.h"
#include "windows/registry.h"
#include "windows/text.h"
#include "rules/the_launcher.h"

#include <cstdlib>
#include <cstring>

// Finds out what this machine offers, where a run may work and what its rows may change. Machine()
// probes once, on its first call, and the rest of the process uses that answer. WorkFolderBase
// chooses the base folder by whether the run is elevated; ElevatedHome and WorkFolderParent extend
// it, and TheRunsReach turns the result, with the registry keys and file names, into the limits
// the journal is checked against. Wine settings pass through the journal before they reach the
// registry. The texts below each begin with a short tag and a colon, then the reason.
const char OnlyUnderWineVersions[] =
    "wine-versions: "
    "Wine's per-program Windows versions exist only under Wine; on Windows the row of this machine's own family runs";
const char OnlyWithThePlantedLibrary[] =
    "planted-library: "
    "only under Wine, with planted_library.dll staged beside the suite: placed as libraries Wine's USER32 maps, "
    "preferred through Wine's library overrides";
const char OnlyWithALibraryBesideTheSuite[] =
    "library-beside-the-suite: "
    "only in this project's Wine runs, which stage planted_library.dll beside the suite, as a stranger's library "
    "would lie in the folder a kit was unzipped to";
const char OnlyOn64BitWindows[] = "64-bit-windows: needs 64-bit Windows, where the launcher runs under WOW64";
const char OnlyWithX64Programs[] =
    "x64-programs: "
    "needs a Windows that runs x64 programs, which Windows 10 on ARM64 does not";
const char OnlyElevated[] =
    "not-elevated: "
    "writes below the Windows folder or Program Files: run the kit elevated, with --system-folders, where nothing is "
    "at stake";
const char OnlyWithUtf8Launcher[] =
    "utf-8-launcher: the launcher's ANSI code page is UTF-8 only on Windows 10 version 1903 and later";
const char OnlyWhereTheWorkingFolderIsSearched[] =
    "working-folder-not-searched: "
    "NoDefaultCurrentDirectoryInExePath is set, so Windows does not look for programs in the working folder";
const char OnlyInCodePage932[] = "code-page-932: needs the system's ANSI code page to be 932 (Japanese)";
const char OnlyWithSystemFolders[] =
    "system-folders: "
    "writes in a system folder, which a run does only when asked: run-tests.cmd --system-folders, where nothing is "
    "at stake (Windows Sandbox, a throw-away Windows)";
const char ExtrasKeyIsTheMachines[] =
    "key-was-there: "
    "HKEY_CURRENT_USER\\TORB_EXTENSION_PATH is this machine's own, and a run changes only its value \"Extension "
    "path\": this row runs where the key is not there (Windows Sandbox, a throw-away Windows)";
const char OnlyInCodePage1252[] =
    "code-page-1252: "
    "its bytes above 0x7F are text in code page 1252, the system's ANSI code page here is not";

// A function this Windows may lack, looked up by name.
template <typename Function>
static Function Lookup(const char* library, const char* name)
{
    // GetModuleHandleA loads nothing, so the library must already be in the process. A function
    // that is not found comes back as null, which callers test before they call it; the step
    // through void (*)() keeps compilers from warning about the change of function type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA(library), name)));
}

static bool RunsUnderWine()
{
    // Exactly "1" makes a Wine run count as Windows. Machine().wine is then false, which also
    // leaves the Wine keys out of TheRunsReach and the planted library out of Machine().
    const char* asWindows = std::getenv("LAUNCHER_TEST_AS_WINDOWS");
    if (asWindows != nullptr && std::strcmp(asWindows, "1") == 0)
        return false;
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// From the machine, not from WOW64 alone: Windows on ARM64 runs 32-bit x86
// programs under WOW64 too, and only Windows 11 there emulates x64.
static bool RunsX64Programs(bool wow64)
{
    auto isWow64Process2 = Lookup<BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*)>("kernel32.dll", "IsWow64Process2");
    if (isWow64Process2 == nullptr)
        return wow64;  // before Windows 10 version 1511 WOW64 ran only on x64
    USHORT process = 0, native = 0;
    if (!isWow64Process2(GetCurrentProcess(), &process, &native))
        return false;
    // native is the machine's own processor type whatever this process is, so a 32-bit program on
    // x64 Windows is answered here. The other machines go on to ask about emulation, and a Windows
    // without GetMachineTypeAttributes answers no.
    if (native == IMAGE_FILE_MACHINE_AMD64)
        return true;
    const int UserEnabled = 1;  // MACHINE_ATTRIBUTES
    auto machineAttributes = Lookup<HRESULT(WINAPI*)(USHORT, int*)>("kernel32.dll", "GetMachineTypeAttributes");
    int attributes = 0;
    return machineAttributes != nullptr && SUCCEEDED(machineAttributes(IMAGE_FILE_MACHINE_AMD64, &attributes))
           && (attributes & UserEnabled) != 0;
}

// The true version: GetVersionEx answers a program without a manifest as Windows 8.
static DWORD WindowsBuild()
{
    auto rtlGetVersion = Lookup<LONG(WINAPI*)(OSVERSIONINFOW*)>("ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOW version = {};
    // RtlGetVersion needs the structure's size filled in before the call.
    version.dwOSVersionInfoSize = sizeof version;
    if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0)
        return 0;
    // 0 stands for a failed look-up as well as for any Windows before 10, so a test such as "at
    // least 18362" fails for both.
    return version.dwMajorVersion >= 10 ? version.dwBuildNumber : 0;
}

const ThisMachine& Machine()
{
    // The order of the steps matters: wine is set before launcherUtf8 and plantedLibrary read it,
    // and sixtyFourBit before RunsX64Programs is given it. Nothing called in here may call
    // Machine() itself, as entering a static's initialisation again is undefined behaviour; that
    // is why results are handed on as arguments. A variable changed after the first call is not
    // noticed.
    static const ThisMachine machine = [] {
        ThisMachine found;
        found.wine = RunsUnderWine();
        found.sixtyFourBit = RunsUnderWow64(GetCurrentProcess());
        found.runsX64Programs = RunsX64Programs(found.sixtyFourBit);
        found.elevated = IsElevated();
        // Windows 10 version 1903 is build 18362; Wine honours the request whatever version it reports.
        found.launcherUtf8 = found.wine || WindowsBuild() >= 18362;
        // Any bare program name: what counts is NoDefaultCurrentDirectoryInExePath.
        found.searchesWorkingFolder = NeedCurrentDirectoryForExePathA("child.exe") != FALSE;
        found.plantedLibrary =
            found.wine && GetFileAttributesW((ThisProgramsFolder() + L"\\planted_library.dll").c_str()) != INVALID_FILE_ATTRIBUTES;
        // Asks ntdll directly rather than found.wine, so LAUNCHER_TEST_AS_WINDOWS does not change
        // the answer.
        found.keepsFileAccessLists = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr;
        found.ansiCodePage = GetACP();
        return found;
    }();
    return machine;
}

// Where a run makes its folders; empty where that is too long. Elevated,
// from Windows alone: the environment of an elevated program is built from
// the user's profile, which any program of the user may change.
static std::wstring WorkFolderBase(bool elevated)
{
    wchar_t folder[MAX_PATH + 1];
    if (elevated) {
        // Keeps only the drive: from C:\Windows the first two characters give C:\ProgramData.
        DWORD length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
        return length >= 2 && length < MAX_PATH ? std::wstring(folder, 2) + L"\\ProgramData" : L"";
    }
    DWORD length = GetEnvironmentVariableW(L"LAUNCHER_TEST_WORK_FOLDER", folder, MAX_PATH);
    // A value too long for the buffer gives an empty result instead of falling back to the
    // temporary folder, so the run does not quietly work somewhere other than where it was told. A
    // variable that is unset or empty returns 0 and does fall through to GetTempPathW.
    if (length >= MAX_PATH)
        return L"";
    if (length > 0)
        return std::wstring(folder, length);
    length = GetTempPathW(MAX_PATH + 1, folder);
    return length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : L"";
}

const wchar_t ElevatedHomeName[] = L"launcher-tests-elevated";

std::wstring ElevatedHome()
{
    std::wstring base = WorkFolderBase(true);
    if (base.empty())
        return L"";
    return base + (base.back() == L'\\' ? L"" : L"\\") + ElevatedHomeName;
}

std::string IgnoredWhileElevated()
{
    if (!Machine().elevated)
        return "";
    std::string set;
    for (const char* name : {"LAUNCHER_TEST_WORK_FOLDER", "LAUNCHER_TEST_REPORT_FOLDER"}) {
        // With no buffer the call returns the size needed, closing null included, so a variable
        // set to an empty text is named too.
        if (GetEnvironmentVariableA(name, nullptr, 0) > 0)
            set += (set.empty() ? "" : ", ") + std::string(name);
    }
    if (set.empty())
        return "";
    return "Elevated, this run does not use " + set + ": any program of this user may set them, so an elevated "
           "run works, keeps its record and writes its report only in " + Ansi(ElevatedHome())
           + ", which only administrators may change";
}

// A folder Windows names in HKEY_LOCAL_MACHINE, which only administrators
// may change, in the registry view given; empty where it names none.
static std::wstring FolderWindowsNames(const wchar_t* value, REGSAM view)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE | view,
                      &key) != ERROR_SUCCESS)
        return L"";
    wchar_t folder[MAX_PATH] = {};
    // One character of the zeroed buffer is held back, 518 of its 520 bytes being offered, so the
    // text ends even where the stored value lacks its closing null. A longer value makes the query
    // fail and gives an empty result.
    DWORD type = 0, size = sizeof folder - sizeof folder[0];
    LONG error = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS && type == REG_SZ ? std::wstring(folder) : L"";
}

std::wstring ProgramFilesFolder()
{
    // No view is asked for, so a 32-bit process on 64-bit Windows is given the x86 folder.
    return FolderWindowsNames(L"ProgramFilesDir", 0);
}

std::wstring ProgramFilesX86Folder()
{
    // On 32-bit Windows, which has no such value, this is empty.
    return FolderWindowsNames(L"ProgramFilesDir (x86)", KEY_WOW64_64KEY);
}

// Built from what Windows answers and not from PATH, for example
// C:\Windows\system32;C:\Windows;C:\Windows\system32\Wbem.
std::wstring SystemSearchPath()
{
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    std::wstring systemFolder(system, GetSystemDirectoryW(system, MAX_PATH));
    return systemFolder + L";" + std::wstring(windows, GetSystemWindowsDirectoryW(windows, MAX_PATH)) + L";"
           + systemFolder + L"\\Wbem";
}

std::string WorkFolderParent()
{
    if (!Machine().elevated)
        return AnsiFolder(WorkFolderBase(false));
    std::string base = AnsiFolder(WorkFolderBase(true));
    // An empty base stays empty: with the name added it would become a relative path, taken from
    // wherever the current folder is.
    return base.empty() ? base : base + Narrow(ElevatedHomeName, CP_ACP) + "\\";
}

static std::vector<ChangeDuringTheRun>& Changes()
{
    static std::vector<ChangeDuringTheRun> changes;
    return changes;
}

// This is the live list, not a copy: a later NoteChangeDuringTheRun may move its elements, so do
// not hold on to references or iterators into it.
const std::vector<ChangeDuringTheRun>& ChangesDuringTheRun()
{
    return Changes();
}

std::string NoteChangeDuringTheRun(const std::string& change)
{
    // There is no current test outside a row, for example in a global set-up; the change is then
    // noted with an empty row name.
    const ::testing::TestInfo* row = ::testing::UnitTest::GetInstance()->current_test_info();
    Changes().push_back({row == nullptr ? "" : std::string(row->test_suite_name()) + "." + row->name(), change});
    return change;
}

static std::string WineSettingsKey(const std::string& program)
{
    return "Software\\Wine\\AppDefaults\\" + program;
}

// The journal entry has to come before the registry write, or a run stopped between the two would
// leave a setting that no record can put back. Whatever key and name a row passes here must also
// be in TheRunsReach, since a stopped run's journal is refused whole over one entry outside it. A
// failed ASSERT leaves only this function, so the calling row goes on unless it checks for the
// failure itself.
void SetWineSetting(const std::string& program, const std::string& subKey, const char* name,
                    const std::string& value)
{
    std::string path = WineSettingsKey(program) + (subKey.empty() ? "" : "\\" + subKey);
    std::string why = KeyAppeared(Wide(path));
    if (!why.empty())
        SKIP_FOR_A_CHANGE(why);
    ASSERT_TRUE(JournalValue(Wide(path), Wide(name), why)) << why;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetValue(key, name, value);
    RegCloseKey(key);
}

void SetLauncherWindowsVersion(const std::string& version)
{
    // An empty version means the row runs with the version already in force, and nothing is
    // journaled or written.
    if (!version.empty())
        SetWineSetting("launcher.exe", "", "Version", version);
}

// Every key below HKEY_CURRENT_USER that rows change on this machine.
static std::vector<std::wstring> KeysTheRowsChange()
{
    std::vector<std::wstring> keys = {Wide(ExtrasKey)};
    if (Machine().wine) {
        for (const char* program : {"launcher.exe", PrimaryName, FallbackName})
            keys.push_back(Wide(WineSettingsKey(program)));
    }
    return keys;
}

RunReach TheRunsReach()
{
    RunReach reach;
    reach.values.push_back({Wide(ExtrasKey), Wide(StagedOtherValue)});
    // On Windows this gives one key and two values. Under Wine it gives seven keys, the launcher's
    // own and two for each of three programs, and eleven values: the launcher's two, then Version
    // and two libraries for each program.
    for (const std::wstring& key : KeysTheRowsChange()) {
        std::wstring value = key == Wide(ExtrasKey) ? L"Extension path" : L"Version";
        reach.keys.push_back(key);
        reach.values.push_back({key, value});
        if (Machine().wine && key != Wide(ExtrasKey)) {
            reach.keys.push_back(key + L"\\DllOverrides");
            for (const wchar_t* library : {L"version", L"zlib1"})  // the planted library's names
                reach.values.push_back({key + L"\\DllOverrides", library});
        }
    }
    std::wstring parent = Wide(WorkFolderParent(), CP_ACP);
    // NameIn compares folders without a closing backslash, so it is cut off here. For an empty
    // parent size() - 1 wraps round to the largest number and substr still returns an empty text,
    // which no absolute path matches.
    reach.folderParents = {parent.substr(0, parent.size() - 1), ProgramFilesFolder()};
    wchar_t windows[MAX_PATH], system[MAX_PATH];
    // Under WOW64 the system folder's own name leads a 32-bit program to SysWOW64, and Sysnative
    // is its way to the 64-bit one, so files placed in either are covered.
    reach.fileFolders = {std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)),
                         std::wstring(windows, GetWindowsDirectoryW(windows, MAX_PATH)) + L"\\Sysnative"};
    reach.fileNames = {Wide(PrimaryName), Wide(FallbackName)};
    return reach;
}

// A Wine run is told which kind of prefix it was meant for, so one that came
// up of the other kind fails instead of passing for it.
TEST(ThisMachine, IsTheKindOfPrefixAWineRunWasMeantFor)
{
    const char* meantFor = std::getenv("LAUNCHER_TEST_PREFIX");
    // The test for null has to come before std::string(meantFor), which must not be given a null
    // pointer.
    SKIP_UNLESS(Machine().wine && meantFor != nullptr,
                "not-a-wine-run: only a Wine run is told which kind of prefix it was meant for");
    EXPECT_EQ(Machine().sixtyFourBit ? "win64" : "win32", std::string(meantFor))
        << "this Wine prefix is not of the kind the run was meant for";
}
