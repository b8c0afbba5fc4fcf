// The fixture of the integration suite: the built launcher.exe run on a real
// Windows API (Wine, or Windows itself). Each row gets its own folder in the
// run's work folder, its own key state and release event; it ends only the
// processes it started, through their handles, and removes only what it
// placed, once they have ended. It never lets the launcher start a program
// the suite did not place. Helpers for the registry, error boxes and text
// conversions come with it.
#pragma once

#include <windows.h>
#include <sddl.h>

#include "run_record.h"
#include "this_machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

const char PrimaryName[] = "ovd-temp-pak-wx905.exe";
const char FallbackName[] = "pakwx905.EXE";
const char ExtrasKey[] = "TORB_EXTENSION_PATH";
const DWORD StartClass = BELOW_NORMAL_PRIORITY_CLASS;  // not the default, so a restore shows
const char LastRecordField[] = "wide command line";    // the recording child writes it last

// How long a row waits for what it expects before it fails: 150 seconds,
// long enough for an antivirus's first look at a new program (about two
// minutes), or LAUNCHER_TEST_HANG_GUARD_SECONDS. No timing is checked.
DWORD HangGuardMs();

// The folder the suite was started from, where the kit was unzipped.
std::wstring KitFolder();
// The run's own folder for the rows' folders, made before the first row and
// removed after the last.
std::string& WorkFolder();
// The run's copies of the kit's programs, in its work folder: the only
// programs the rows start or place.
std::string ProgramFolder();
// Copies them there from the kit's folder, before the first row.
bool CopyKitPrograms(std::string& why);
// The user asked for the rows that write in system folders (--system-folders).
bool& WritesSystemFolders();
// Removes a file, read-only or not, and a link as itself, never touching
// what it leads to; true once it is gone.
bool RemoveFile(const std::wstring& path);
// Removes a folder and everything in it, read-only files too; true once it is gone.
bool RemoveTree(const std::wstring& folder);
std::wstring Wide(const std::string& text, UINT codePage = CP_UTF8);
std::string Narrow(const std::wstring& wide, UINT codePage);
inline std::string Utf8(const std::wstring& wide)
{
    return Narrow(wide, CP_UTF8);
}
// "error 1260 (...)": a refused start's code, with the cause where it is telling.
std::string StartError(DWORD error);
// Starts the program suspended in the folder given and ends it at once: why
// Windows refuses to start it (StartError), or empty where it starts.
std::string StartRefused(const std::string& program, const std::string& folder);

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

// Set once a row's launcher has run a whole hang guard without starting its
// child: a launcher that starts nothing would hold every later row as long,
// so they fail at once instead, saying why.
bool& LauncherStartsNothing();
const char NotRunAfterAHang[] = "not run: an earlier row's launcher started no child within the hang guard, and "
                                "this one would wait as long (see that row)";

// Names each case of a table test by its name field.
struct CaseName {
    template <typename TestParamInfo>
    std::string operator()(const TestParamInfo& info) const
    {
        return info.param.name;
    }
};

// Polls until the condition holds or the hang guard runs out.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (DWORD waited = 0; waited < HangGuardMs(); waited += 20) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

struct RegistryValue {
    DWORD type = 0;
    std::string bytes;
    bool exists = false;
};

RegistryValue ReadValue(const char* keyName, const char* valueName);
// A string value read through the wide interface, in UTF-8 and without its terminator.
std::string WideValue(const char* keyName, const char* valueName);
std::string KeyClass(const char* keyName);
void SetValue(HKEY key, const char* name, const std::string& text);
// This user's SID, as text.
std::string CurrentUserSid();
// Skips the row where the extras key is this machine's own: the run then
// changes only its value "Extension path".
void NeedNoExtrasKey();
// Creates the extras key as an earlier run or another program left it;
// refused: readable, but not writable, by this user, and by nobody else at
// all (Wine applies an access list set after creation, not at it). Skips
// the row where the key is this machine's own.
void CreateExtrasKey(const char* keyClass, bool refused = false);
// Wine's settings for one program, by its file name: the Windows version it
// is told, and the libraries it takes as native copies (DllOverrides); each
// put back after the row.
void SetWineSetting(const std::string& program, const std::string& subKey, const char* name,
                    const std::string& value);
// Nothing for an empty version: the prefix's own, an NT one.
void SetLauncherWindowsVersion(const std::string& version);
// Every key below HKEY_CURRENT_USER that rows change on this machine.
std::vector<std::wstring> KeysTheRowsChange();
// All that rows may change on this machine, and so all its record may name.
RunReach TheRunsReach();

struct ErrorBox {
    HWND window = nullptr;
    std::string text;
};

// The process's top-level windows titled "Error" of the dialog class, with their text.
std::vector<ErrorBox> ErrorBoxesOf(DWORD processId);

// Runs a step of the fixture that may skip or fail the row (Start,
// StartWide, MoveTo, PlaceAt), and ends the row there if it did.
#define STEP_OR_END_ROW(step)                    \
    do {                                         \
        step;                                    \
        if (IsSkipped() || HasFatalFailure())    \
            return;                              \
    } while (false)

class PlacedLauncher : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the folder, with launcher.exe in it, the row's folder; the row's
    // earlier folder is removed. Skips the row where the folder is there
    // already (the row never touches what it did not make), and, outside
    // the work folder, unless the user asked for that (--system-folders);
    // there, the folder goes into the run's record once it is made.
    void MoveTo(const std::string& folder);

    std::string LauncherPath() const { return folder_ + "\\launcher.exe"; }
    std::string RecordPath() const { return folder_ + "\\record.txt"; }

    void PlaceChild(const char* programName) { PlaceProgram("recording_child.exe", programName); }
    // Copies a program built beside the suite into the row's folder under this name.
    void PlaceProgram(const char* builtName, const char* programName);
    // Copies it to a path of its own choosing, below Program Files or the
    // Windows folder, where the user asked for that; the path goes into the
    // run's record first. Skips the row where a file is there already: a row
    // never overwrites, or removes, what it did not place.
    void PlaceAt(const char* builtName, const std::string& path);

    // Start() then runs the relocating loader, which runs the row's
    // launcher.exe at another base.
    void UseRelocatingLoader();

    // Starts the program (the launcher unless a row says otherwise) with
    // exactly this command line, at a class of our own, from the row's folder
    // or the one given. A held child runs until Release(). Skips the row
    // where the launcher could start a program the suite did not place.
    void Start(const std::string& commandLine, bool holdChild = false, std::string directory = "");
    // The same through the wide interface, as a Unicode program starts it.
    void StartWide(const std::wstring& commandLine, const std::wstring& directory);
    // Forgets an ended launcher, so the row can start another.
    void ForgetLauncher();

    void Release() { SetEvent(release_); }

    // Runs a program built beside the suite to its end, in the row's folder,
    // and returns the fields it wrote to the file its name gives (NAME.txt).
    std::map<std::string, std::string> RunToEnd(const char* builtName);

    bool Running() const { return WaitForSingleObject(launcher_.hProcess, 0) == WAIT_TIMEOUT; }
    // Where the launcher ends with status 1 because Windows refuses a child
    // the row placed, that refusal fails the row with its code.
    DWORD ExitStatus();
    DWORD LauncherClass() const { return GetPriorityClass(launcher_.hProcess); }

    bool RecordExists() const { return GetFileAttributesA(RecordPath().c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::map<std::string, std::string> Record();
    // The "name=value" lines of a file that a test program wrote.
    static std::map<std::string, std::string> ReadFields(const std::string& path);

    bool LauncherTakesThreadMessages() const
    {
        return PostThreadMessageA(launcher_.dwThreadId, WM_QUIT, 0, 0) != 0;
    }

    // A quit message just posted must not end a polled wait: give it three
    // poll intervals to act before the launcher is checked.
    static void SleepPastTheNextPolls() { Sleep(1500); }

    // Waits until the launcher has shown a box or ended, and returns its boxes.
    std::vector<ErrorBox> BoxesBeforeTheLauncherEnds() const;
    // Waits for the launcher's one error box, checks its text and clicks OK.
    void DismissTheOneBox(const std::string& text) const;

    std::string folder_;
    std::string program_;  // what Start() runs
    PROCESS_INFORMATION launcher_ = {};

private:
    void PrepareChild(bool holdChild);
    void Resume();
    // Once a hang guard has run out: the launcher still runs, has started no
    // child and shows no box. Then later rows fail at once (LauncherStartsNothing).
    bool StartedNothing();
    // Why the row may not start its launcher in this working folder: a
    // program it did not place that Windows could start instead (found by
    // the search, or named by Image File Execution Options), or the
    // launcher's key there, made by someone else since the run started.
    std::string WhyNotStart(const std::string& directory);
    // Why the launcher, started in this working folder, could run a program
    // the row did not place under either child name; empty where it could
    // not. Where only the second name would reach a stranger, the recording
    // child placed under that name beside the launcher keeps it out.
    std::string StrangerReachable(const std::string& directory);
    void RemoveFolder();

    std::string name_;
    std::string releaseName_;
    HANDLE release_ = nullptr;
    std::vector<std::string> placed_;  // every program the row placed, by path
};
