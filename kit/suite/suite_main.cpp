// The suite's entry. Before the first row it makes the run's own work folder
// (where WorkFolderParent says), starts the run's journal of what it changes
// (run_journal.h), copies the kit's programs there and checks that Windows
// starts one; after the last row, failed rows included, it puts back all it
// changed and removes the folder. It prints a closing line for each group of
// rows and a total. Options besides GoogleTest's:
//   --system-folders     also the rows that place programs in System32,
//                        SysWOW64 and Program Files
//   --put-back           puts back what a stopped run changed; runs no row
//   --set-aside-record   sets a stopped run's record aside, where it can
//                        never be put back; runs no row
// One run at a time for a user, taken before anything else: a second one
// says so and changes nothing, not even an earlier report; a run that finds
// a stopped run's record refuses until it is put back. GoogleTest's settings
// come from the command line alone, never from the environment, and a run
// of no row is no pass.
#include "windows/console_window.h"
#include "windows/files.h"
#include "rules/hang_guard.h"
#include "rules/journal_home.h"
#include "rules/kit_place.h"
#include "fixture/placed_launcher.h"
#include "windows/processes.h"
#include "windows/registry.h"
#include "rules/run_journal.h"
#include "rules/strangers.h"
#include "rules/suite_environment.h"
#include "windows/text.h"
#include "rules/the_launcher.h"
#include "rules/this_machine.h"
#include "rules/work_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// The run's status where rows skipped for what someone else changed during
// it: neither a pass nor a failed row, and none of the sandbox runner's own.
const int ChangedDuringTheRunStatus = 16;

// The verdict on a run in which rows skipped for changes made during it: each
// change, once, with the rows it touched.
std::string ChangesVerdict()
{
    std::vector<std::pair<std::string, std::string>> changes;  // the change, and its rows
    for (const ChangeDuringTheRun& noted : ChangesDuringTheRun()) {
        auto same = std::find_if(changes.begin(), changes.end(),
                                 [&](const auto& change) { return change.first == noted.change; });
        if (same == changes.end())
            changes.push_back({noted.change, noted.row});
        else
            same->second += ", " + noted.row;
    }
    std::string verdict = "No pass: ";
    for (const auto& change : changes)
        verdict += (verdict.size() > 9 ? "; " : "") + change.first + " (skipped for it: " + change.second + ")";
    return verdict + ". Those rows did not test the launcher, as what they use changed during the run: run again.";
}

// After the run: "GROUP: N passed, N failed, N skipped" for each group, then
// the total, and whether the command line chose only some rows.
class GroupSummary : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& run) override
    {
        int passed = 0, failed = 0, skipped = 0;
        std::printf("\n");
        for (int i = 0; i < run.total_test_suite_count(); ++i) {
            const ::testing::TestSuite& group = *run.GetTestSuite(i);
            if (group.test_to_run_count() == 0)
                continue;
            std::printf("%s: %d passed, %d failed, %d skipped\n", group.name(), group.successful_test_count(),
                        group.failed_test_count(), group.skipped_test_count());
            passed += group.successful_test_count();
            failed += group.failed_test_count();
            skipped += group.skipped_test_count();
        }
        std::printf("total: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
        if (run.test_to_run_count() < run.total_test_count())
            std::printf("Not a whole run: the command line chose %d of the suite's %d rows.\n", run.test_to_run_count(),
                        run.total_test_count());
        std::fflush(stdout);
    }
};

// Why Windows will not start a program the suite places in its work folder
// (application control, antivirus), tried with one copy; empty where it starts.
std::string WorkFolderRefusesStarts()
{
    if (!WhyNotUsed("recording_child.exe").empty())
        return "";  // no copy to try: the rows that need it fail, saying why
    std::string refused = StartRefused(ProgramFolder() + "\\recording_child.exe", WorkFolder(), HangGuardMs());
    return refused.empty() ? refused : "Windows refuses to start programs there: " + refused;
}

// The launcher's key is there and refuses this user's writes: the launcher
// would show its box in every row.
bool ExtrasKeyRefusesWrites()
{
    HKEY key;
    LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, ExtrasKey, 0, KEY_READ | KEY_WRITE, &key);
    if (error == ERROR_SUCCESS)
        RegCloseKey(key);
    return error == ERROR_ACCESS_DENIED;
}

// Says where the run works, and puts back what the rows changed after the
// last, failed rows included.
class MachineAsFound : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::printf("Working in %s; what the rows change is written down in %s. Should this run be stopped, put it "
                    "back with: run-tests.cmd --put-back%s\n",
                    WorkFolder().c_str(), Narrow(JournalPath(), CP_ACP).c_str(),
                    Machine().elevated ? ", from an elevated prompt" : "");
        std::fflush(stdout);
    }

    void TearDown() override
    {
        std::string why;
        if (PutBackRun(why))
            std::printf("Put back all the rows changed, and removed the work folder.\n");
        else
            ADD_FAILURE() << "the run did not put back all it changed: " << why;
    }
};

// Where the JUnit XML goes: where the last --gtest_output=xml: asks, or,
// where it names no file (as run-tests.cmd asks), in the folder
// LAUNCHER_TEST_REPORT_FOLDER names; where this program may write a file
// there (Controlled Folder Access may refuse it what it lets cmd do), else
// beside this program, else in TEMP; the first that takes it is the only
// place written. An earlier report there is replaced,
// read-only or not, so this is asked only once the run holds its lock.
// Elevated, beside the record: a path a standard user chose, or a link or
// junction they put on it, would take an administrator's write anywhere.
// Empty where no XML is asked for.
std::wstring ChooseReport(const std::vector<std::wstring>& arguments)
{
    const std::wstring flag = L"--gtest_output=xml:";
    auto asked = std::find_if(arguments.rbegin(), arguments.rend(),
                              [&](const std::wstring& argument) { return argument.compare(0, flag.size(), flag) == 0; });
    if (asked == arguments.rend())
        return L"";
    if (Machine().elevated)
        return ElevatedReportPath();
    std::vector<std::wstring> places;
    if (asked->size() > flag.size())
        places.push_back(asked->substr(flag.size()));
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetEnvironmentVariableW(L"LAUNCHER_TEST_REPORT_FOLDER", folder, MAX_PATH + 1);
    if (places.empty() && length > 0 && length <= MAX_PATH) {
        std::wstring named(folder, length);
        places.push_back(named + (named.back() == L'\\' ? L"" : L"\\") + L"launcher-tests.xml");
    }
    wchar_t temporary[MAX_PATH + 1];
    std::wstring inTemporary(temporary, GetTempPathW(MAX_PATH + 1, temporary));
    places.push_back(ThisProgramsFolder() + L"\\launcher-tests.xml");
    places.push_back(inTemporary + L"launcher-tests.xml");
    for (const std::wstring& path : places) {
        // A link there is someone else's: writing through it would write where it leads.
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        CloseHandle(file);
        return path;
    }
    return places.front();
}

// The path GoogleTest, an 8-bit program, writes the XML to: the report's
// own where the code page names it exactly, else one beside the work folder,
// moved into place after the run.
std::string ReportAsWritten(const std::wstring& report)
{
    std::string exact = Narrow(report, CP_ACP);
    if (Wide(exact, CP_ACP) == report)
        return exact;
    return WorkFolderParent() + "launcher-tests-" + std::to_string(GetCurrentProcessId()) + ".xml";
}

// This user's name for the lock of a run: the same in every session, elevated or not.
std::string RunLockName()
{
    return "Global\\launcher-tests-" + CurrentUserSid();
}

// Held for the whole run, so that a second run never takes this one's work
// folder for a stopped run's. A lock an elevated run made refuses a run that
// is not elevated: that, too, means a run is going on.
bool TakeRunLock()
{
    HANDLE lock = CreateMutexA(nullptr, FALSE, RunLockName().c_str());
    return lock != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

// Puts back what a stopped run changed, or sets its record aside; runs no row.
int DealWithAStoppedRun(bool setAside)
{
    if (!JournalLeft()) {
        std::printf("No run was stopped: there is nothing to put back or set aside.\n");
        return 0;
    }
    if (JournalNeedsElevation()) {
        std::printf("The stopped run was elevated: put it back, or set its record aside, from an elevated prompt.\n");
        return 1;
    }
    std::string why;
    bool done = setAside ? SetAsideJournal(why) : PutBackStoppedRun(TheRunsReach(), why);
    if (!done)
        std::printf("%s.\n", why.c_str());
    else if (!setAside)
        std::printf("Put back all the stopped run changed, and removed its work folder.\n");
    return done ? 0 : 1;
}

// Before any row: the kit's programs copied into the run's own work folder,
// started there once. Empty, or why the run cannot go on.
std::string PrepareTheRun()
{
    // Every program the run starts, and what that starts in turn, ends with
    // the suite, however it ends: even a launcher left showing a box, or one
    // not yet resumed. Where the suite runs in a job already and Windows
    // cannot nest jobs (Windows 7), a row ends its launcher itself and a held
    // child ends with the suite (recording_child.cpp).
    JoinJobEndingWithThisProcess();
    std::string why;
    if (ExtrasKeyRefusesWrites())
        return std::string("HKEY_CURRENT_USER\\") + ExtrasKey + " is there and refuses this user's writes, so the "
               "launcher would show its box in every row: make the key writable for this user, or run the kit in "
               "Windows Sandbox (run-in-sandbox.cmd)";
    // Elevated, the launchers the rows start search only the system's own
    // folders for their child: the user's PATH may name folders any program
    // of theirs can write. The search for strangers reads the same PATH.
    if (Machine().elevated)
        SetEnvironmentVariableW(L"PATH", SystemSearchPath().c_str());
    NoteStrangersAtTheStart();
    std::string parent = WorkFolderParent();
    if (parent.empty())
        return std::string("the folder the rows work in cannot be named in this system's code page, which the "
                           "launcher, an 8-bit program, needs: ")
               + (Machine().elevated ? "run the kit from a prompt that is not elevated, with LAUNCHER_TEST_WORK_FOLDER"
                                       " naming a folder whose name it can hold, such as C:\\Temp"
                                     : "set LAUNCHER_TEST_WORK_FOLDER to a folder whose name it can hold, such as "
                                       "C:\\Temp");
    WorkFolder() = MakeWorkFolder(parent);
    if (WorkFolder().empty())
        return "no work folder of the run's own in " + parent + ": error " + std::to_string(GetLastError());
    if (!StartJournal(Wide(WorkFolder(), CP_ACP), TheRunsReach(), why) || !CopyKitPrograms(why))
        return why;
    for (const std::string& notUsed : ProgramsNotUsed())
        std::printf("%s: the rows that need it fail.\n", notUsed.c_str());
    std::string refused = WorkFolderRefusesStarts();
    if (!refused.empty())
        return "the rows start programs they place in " + WorkFolder() + ", and " + refused
               + (Machine().elevated ? ". Let programs start from " + Ansi(ElevatedHome()) + " in your policy, or run "
                                       "the kit from a prompt that is not elevated with LAUNCHER_TEST_WORK_FOLDER "
                                       "naming a folder your policy lets programs start from"
                                     : ". Set LAUNCHER_TEST_WORK_FOLDER to a folder your policy lets programs start "
                                       "from, and run again");
    return "";
}

// GoogleTest's run of the rows, or only their names, with the JUnit XML
// where ChooseReport says; GoogleTest takes nothing from the environment.
// Its status, and a run of no row is no pass.
int RunRows(const std::vector<std::wstring>& arguments, bool onlyTheirNames)
{
    std::wstring report = ChooseReport(arguments);
    std::string written = ReportAsWritten(report);
    std::vector<std::string> narrow;
    for (const std::wstring& argument : arguments) {
        if (argument.rfind(L"--gtest_output=", 0) != 0)
            narrow.push_back(Narrow(argument, CP_ACP));
    }
    if (!report.empty())
        narrow.push_back("--gtest_output=xml:" + written);
    std::vector<char*> argv;
    for (std::string& argument : narrow)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    int argc = static_cast<int>(narrow.size());
    ::testing::InitGoogleTest(&argc, argv.data());
    // The report goes where ChooseReport said, whatever else a flag file asked.
    GTEST_FLAG_SET(output, report.empty() ? "" : "xml:" + written);
    // As GoogleTest read them, a flag file's included: each row runs once,
    // as its put-back is made for one pass, and a listing runs none.
    int repeat = GTEST_FLAG_GET(repeat);
    bool listing = GTEST_FLAG_GET(list_tests);
    if (!onlyTheirNames && (listing || repeat != 1)) {
        std::string why;
        if (!PutBackRun(why))
            std::printf("The run did not put back all it changed: %s.\n", why.c_str());
        if (!listing) {
            // The report ChooseReport made, empty, this run's own: no report is left of a run that never ran.
            // An earlier one (elevated, ChooseReport makes none) stays as it is.
            WIN32_FILE_ATTRIBUTE_DATA file = {};
            if (!report.empty() && GetFileAttributesExW(report.c_str(), GetFileExInfoStandard, &file)
                && file.nFileSizeLow == 0 && file.nFileSizeHigh == 0)
                DeleteFileW(report.c_str());
            std::printf("--gtest_repeat=%d: the suite runs each row once, as it puts back what each row changed, so "
                        "no row ran.\n", repeat);
            return 1;
        }
        onlyTheirNames = true;
    }
    if (!onlyTheirNames) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new GroupSummary);
        ::testing::AddGlobalTestEnvironment(new MachineAsFound);
    }
    int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (!onlyTheirNames && run.test_to_run_count() == 0) {
        // GoogleTest sets up no environment for no row, so MachineAsFound puts nothing back.
        std::string why;
        if (!PutBackRun(why))
            std::printf("The run did not put back all it changed: %s.\n", why.c_str());
        std::printf("No row ran: the command line chose none of the suite's %d rows, and a run of no row is no "
                    "pass.\n", run.total_test_count());
        status = 1;
    }
    bool allPassed = status == 0 && run.failed_test_count() == 0 && run.test_to_run_count() > 0;
    if (onlyTheirNames) {
        std::printf("Listed the suite's rows; no row ran.\n");
    } else if (!ChangesDuringTheRun().empty()) {
        std::printf("%s\n", ChangesVerdict().c_str());
        status = status == 0 ? ChangedDuringTheRunStatus : status;
    } else if (allPassed && !ALauncherRan()) {
        std::printf("Every row that ran passed, but none of them started the launcher: this run did not test it.\n");
    } else if (allPassed) {
        std::printf("Every row that ran passed.\n");
    }
    if (!report.empty()) {
        if (Wide(written, CP_ACP) != report)
            MoveFileExW(Wide(written, CP_ACP).c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
        WIN32_FILE_ATTRIBUTE_DATA file = {};
        bool there = GetFileAttributesExW(report.c_str(), GetFileExInfoStandard, &file) && file.nFileSizeLow > 0;
        std::printf(there ? "JUnit XML: %s\n" : "No JUnit XML: %s cannot be written.\n", Narrow(report, CP_ACP).c_str());
    }
    return status;
}

// The run, or what the command line asked instead; its status.
int RunTheSuite(int argc, wchar_t** wideArguments)
{
    std::string googleTests = ForgetGoogleTestsEnvironment();
    // A compatibility layer would change how Windows tells the launchers
    // their version, and so their wait: the rows would fail for the user's
    // environment, not the launcher.
    SetEnvironmentVariableW(L"__COMPAT_LAYER", nullptr);
    std::vector<std::wstring> arguments(wideArguments, wideArguments + argc);
    auto asked = [&](const wchar_t* option) { return std::find(arguments.begin(), arguments.end(), option) != arguments.end(); };
    if (!TakeRunLock()) {
        std::printf("Another run of these tests is going on for this user: wait for it to end, then run again. "
                    "Nothing was changed.\n");
        return 2;
    }
    std::string unsafe = Machine().elevated ? WhoElseMayChangeTheKit() : "";
    if (!unsafe.empty()) {
        std::printf("%s. No row ran, nothing was changed.\n", unsafe.c_str());
        return 2;
    }
    if (!googleTests.empty())
        std::printf("Not used: %s. GoogleTest's settings come from the command line alone, as any program of this "
                    "user may set a variable.\n", googleTests.c_str());
    std::string ignored = IgnoredWhileElevated();
    if (!ignored.empty() && !asked(L"--gtest_list_tests"))
        std::printf("%s.\n", ignored.c_str());
    std::string why, undone;
    if (!OpenJournalHome({Machine().elevated, ElevatedHome(), Machine().keepsFileAccessLists}, why)) {
        std::printf("%s. Nothing was changed.\n", why.c_str());
        return 2;
    }
    bool setAside = asked(L"--set-aside-record");
    if (setAside || asked(L"--put-back")) {
        int status = DealWithAStoppedRun(setAside);
        CloseJournalHome();
        return status;
    }
    if (JournalLeft()) {
        std::printf("A run that was stopped left its record, %s: put back what it changed first with: "
                    "run-tests.cmd --put-back%s\n",
                    Narrow(JournalNeedsElevation() ? L"(an elevated run's)" : JournalPath(), CP_ACP).c_str(),
                    JournalNeedsElevation() ? ", from an elevated prompt" : "");
        CloseJournalHome();
        return 2;
    }
    if (asked(L"--gtest_list_tests")) {
        // Only the rows' names: nothing to prepare, nothing to put back.
        int status = RunRows(arguments, true);
        CloseJournalHome();
        return status;
    }
    WritesSystemFolders() = asked(L"--system-folders");
    why = PrepareTheRun();
    if (!why.empty()) {
        PutBackRun(undone);  // the work folder, and the record where it was begun
        CloseJournalHome();
        std::printf("%s. No row ran, nothing was changed.\n", why.c_str());
        return 2;
    }
    int status = RunRows(arguments, false);
    CloseJournalHome();
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** wideArguments)
{
    // Before anything maps a library: the kit's folder is wherever the user unzipped it.
    NarrowLibrarySearch();
    int status = RunTheSuite(argc, wideArguments);
    // The verdict is the suite's own: a pass needs rows that ran.
    if (status != 0)
        std::printf("Not every row passed, or the suite did not run: see above.\n");
    std::fflush(stdout);
    WaitForAKeyWhereTheWindowCloses();
    return status;
}
