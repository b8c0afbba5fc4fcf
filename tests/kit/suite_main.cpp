// The suite's entry. Before the first row it makes the run's own work folder
// (in LAUNCHER_TEST_WORK_FOLDER or TEMP), starts the run's record of what it
// changes (run_record.h), and checks that Windows starts a program placed
// there; after the last row, failed rows included, it puts back all it
// changed and removes the folder. It prints a closing line for each group of
// rows and a total. Options besides GoogleTest's:
//   --system-folders     also the rows that place programs in System32,
//                        SysWOW64 and Program Files
//   --put-back           puts back what a stopped run changed; runs no row
//   --set-aside-record   sets a stopped run's record aside, where it can
//                        never be put back; runs no row
// One run at a time for a user: a second one says so and changes nothing;
// a run that finds a stopped run's record refuses until it is put back.
#include "placed_launcher.h"
#include "run_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// After the run: "GROUP: N passed, N failed, N skipped" for each group, then the total.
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
        std::fflush(stdout);
    }
};

// A folder of the run's own: named for this process, never one that is
// there. Elevated, only Administrators and SYSTEM may write in it, so that no
// program the user runs unelevated can swap a program the suite is about to
// start elevated.
std::string MakeWorkFolder(const std::string& parent)
{
    SECURITY_ATTRIBUTES adminsOnly = {sizeof adminsOnly, nullptr, FALSE};
    if (Machine().elevated
        && !ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1,
                                                                 &adminsOnly.lpSecurityDescriptor, nullptr))
        return "";
    std::string base = parent + "launcher-tests-" + std::to_string(GetCurrentProcessId()), made;
    for (int attempt = 0; attempt < 100 && made.empty(); ++attempt) {
        std::string folder = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (CreateDirectoryA(folder.c_str(), adminsOnly.lpSecurityDescriptor != nullptr ? &adminsOnly : nullptr))
            made = folder;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    LocalFree(adminsOnly.lpSecurityDescriptor);
    return made;
}

// Why Windows will not start a program the suite places in its work folder
// (application control, antivirus), tried with one copy; empty where it starts.
std::string WorkFolderRefusesStarts(const std::string& workFolder)
{
    std::string helper = workFolder + "\\start-check.exe";
    if (!CopyFileA((ProgramFolder() + "\\recording_child.exe").c_str(), helper.c_str(), TRUE))
        return "cannot place a program there: error " + std::to_string(GetLastError());
    std::string refused = StartRefused(helper, workFolder);
    if (!refused.empty())
        refused = "Windows refuses to start programs there: " + refused;
    SetFileAttributesA(helper.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(helper.c_str());
    return refused;
}

// Says where the run works, and puts back what the rows changed after the
// last, failed rows included.
class MachineAsFound : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::printf("Working in %s; what the rows change is written down in %s. Should this run be stopped, put it "
                    "back with: run-tests.cmd --put-back\n",
                    WorkFolder().c_str(), Narrow(RecordPath(), CP_ACP).c_str());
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

// Where the JUnit XML goes: where the last --gtest_output=xml: asks, where
// this program may write a file there (Controlled Folder Access may refuse it
// what it lets cmd do), else in the folder the work folder is made in; that
// argument is changed to say so, before GoogleTest reads it. Empty where no
// XML is asked for.
std::string ChooseReport(int argc, char** argv, const std::string& fallbackFolder)
{
    static std::string chosen;
    const std::string flag = "--gtest_output=xml:";
    for (int i = argc - 1; i > 0; --i) {
        std::string asked = argv[i];
        if (asked.rfind(flag, 0) != 0)
            continue;
        for (const std::string& path : {asked.substr(flag.size()), fallbackFolder + "launcher-tests.xml"}) {
            HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
            if (file == INVALID_HANDLE_VALUE)
                continue;
            CloseHandle(file);
            chosen = flag + path;
            argv[i] = &chosen[0];
            return path;
        }
        return asked.substr(flag.size());
    }
    return "";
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

bool Asked(int argc, char** argv, const char* option)
{
    return std::any_of(argv + 1, argv + argc, [&](const char* argument) { return std::strcmp(argument, option) == 0; });
}

// Puts back what a stopped run changed, or sets its record aside; runs no row.
int DealWithAStoppedRun(bool setAside)
{
    if (!RecordLeft()) {
        std::printf("No run was stopped: there is nothing to put back or set aside.\n");
        return 0;
    }
    std::string why;
    bool done = setAside ? SetAsideRecord(why) : PutBackRun(why);
    if (!done)
        std::printf("%s.\n", why.c_str());
    else if (!setAside)
        std::printf("Put back all the stopped run changed, and removed its work folder.\n");
    return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string temporary = WorkFolderParent();
    if (temporary.empty()) {
        std::printf("LAUNCHER_TEST_WORK_FOLDER, or else TMP (or, without it, TEMP), names a folder this 8-bit program "
                    "cannot name, neither in the system's code page nor by a short name: set TMP and TEMP to a "
                    "folder such as C:\\Temp and run again.\n");
        return 2;
    }
    std::string report = ChooseReport(argc, argv, temporary);
    ::testing::InitGoogleTest(&argc, argv);
    if (!TakeRunLock()) {
        std::printf("Another run of these tests is going on for this user: wait for it to end, then run again. "
                    "Nothing was changed.\n");
        return 2;
    }
    bool setAside = Asked(argc, argv, "--set-aside-record");
    if (setAside || Asked(argc, argv, "--put-back"))
        return DealWithAStoppedRun(setAside);
    if (RecordLeft()) {
        std::printf("A run that was stopped left its record, %s: put back what it changed first with: "
                    "run-tests.cmd --put-back\n",
                    Narrow(RecordPath(), CP_ACP).c_str());
        return 2;
    }
    WritesSystemFolders() = Asked(argc, argv, "--system-folders");
    WorkFolder() = MakeWorkFolder(temporary);
    if (WorkFolder().empty()) {
        std::printf("No work folder of the run's own in %s: error %lu. Nothing was changed.\n", temporary.c_str(),
                    GetLastError());
        return 2;
    }
    std::string why, undone;
    // The launcher writes its value in a key that may be this machine's own.
    if (!StartRecord(Wide(WorkFolder(), CP_ACP), KeysTheRowsChange(), why)
        || !RecordValue(Wide(ExtrasKey), L"Extension path", why)) {
        PutBackRun(undone);  // the work folder, and the record where it was begun
        std::printf("%s. No row ran, nothing was changed.\n", why.c_str());
        return 2;
    }
    std::string refused = WorkFolderRefusesStarts(WorkFolder());
    if (!refused.empty()) {
        PutBackRun(undone);
        std::printf("The rows start programs they place in %s, and %s. Set LAUNCHER_TEST_WORK_FOLDER to a folder "
                    "your policy lets programs start from, and run again. Nothing was changed.\n",
                    WorkFolder().c_str(), refused.c_str());
        return 2;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new GroupSummary);
    ::testing::AddGlobalTestEnvironment(new MachineAsFound);
    int status = RUN_ALL_TESTS();
    if (!report.empty()) {
        std::ifstream written(report);
        std::string first;
        std::getline(written, first);
        std::printf(!first.empty() ? "JUnit XML: %s\n" : "No JUnit XML: %s cannot be written.\n", report.c_str());
    }
    return status;
}
