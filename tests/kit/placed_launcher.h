// The fixture of the integration suite, PlacedLauncher: the built
// launcher.exe run on a real Windows API (Wine, or Windows itself). Each row
// gets its own folder in the run's work folder, its own key state and
// release event; it places its programs there, starts the launcher, reads
// its exit status and the child's record. It ends only the processes it
// started, through their handles, and removes only what it placed, once
// they have ended. It never lets the launcher start a program the suite did
// not place. Below it, what a row may use: the run's rules and Windows
// helpers, included here.
#pragma once

#include "files.h"
#include "hang_guard.h"
#include "processes.h"
#include "registry.h"
#include "run_record.h"
#include "strangers.h"
#include "text.h"
#include "the_launcher.h"
#include "this_machine.h"
#include "work_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

const DWORD StartClass = BELOW_NORMAL_PRIORITY_CLASS;  // not the default, so a restore shows
const char LastRecordField[] = "wide command line";    // the recording child writes it last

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
