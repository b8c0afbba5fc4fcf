// The suite's entry. Before the first row it makes the run's own work folder
// (in LAUNCHER_TEST_WORK_FOLDER or TEMP), checks that Windows starts a program
// placed there, and saves there the registry keys the rows change; after the last, failed
// rows included, it puts the keys back exactly and removes the folder. It
// prints a closing line for each group of rows and a total.
// --restore-registry puts back what a stopped run saved, removes the folder
// it left, and runs no row. One run at a time for a user: a second one says
// so and changes nothing.
#include "launcher_on_wine.h"
#include "saved_registry.h"

#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

const char SavedCopyName[] = "saved-registry.reg";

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

// A folder of the run's own: named for this process, never one that is there.
std::string MakeWorkFolder(const std::string& temporary)
{
    std::string base = temporary + "launcher-tests-" + std::to_string(GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string folder = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (CreateDirectoryA(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return "";
}

// The copy lives in the work folder, so that putting back what a stopped run
// changed also finds, and removes, the folder it left.
std::string SavedCopy(const std::string& workFolder)
{
    return workFolder + "\\" + SavedCopyName;
}

// The work folders of runs that were stopped: those still holding a saved copy.
std::vector<std::string> StoppedRuns(const std::string& temporary)
{
    std::vector<std::string> folders;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((temporary + "launcher-tests-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return folders;
    do {
        std::string folder = temporary + found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            && GetFileAttributesA(SavedCopy(folder).c_str()) != INVALID_FILE_ATTRIBUTES)
            folders.push_back(folder);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return folders;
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

class MachineAsFound : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(SaveKeys(KeysTheRowsChange(), SavedCopy(WorkFolder()), why))
            << why << ": no row runs, nothing was changed";
        saved_ = true;
        std::printf("Working in %s, where the registry keys the rows change are saved; should this run be "
                    "stopped, put them back with: run-tests.cmd --restore-registry\n",
                    WorkFolder().c_str());
        std::fflush(stdout);
    }

    // The keys first: a folder whose keys were not put back keeps their copy.
    void TearDown() override
    {
        std::string why;
        if (saved_ && !RestoreKeys(SavedCopy(WorkFolder()), why)) {
            ADD_FAILURE() << "the registry keys the rows change were not put back: " << why;
            return;
        }
        if (saved_)
            std::printf("Put the registry keys back as they were.\n");
        if (!WorkFolder().empty()) {
            std::wstring folder = Wide(WorkFolder(), CP_ACP);
            EXPECT_TRUE(Eventually([&] { return RemoveTree(folder); })) << "the work folder " << WorkFolder()
                                                                        << " stays";
        }
    }

private:
    bool saved_ = false;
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
    std::string name = "Global\\launcher-tests-";
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return name;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    char* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, user.data(), size, &size)
        && ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        name += sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return name;
}

// Held for the whole run, so that a second run never takes this one's work
// folder for a stopped run's. A lock an elevated run made refuses a run that
// is not elevated: that, too, means a run is going on.
bool TakeRunLock()
{
    HANDLE lock = CreateMutexA(nullptr, FALSE, RunLockName().c_str());
    return lock != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

// Puts back the keys each stopped run saved, and removes its work folder.
int PutBackWhatStoppedRunsLeft(const std::string& temporary)
{
    std::vector<std::string> stopped = StoppedRuns(temporary);
    if (stopped.empty())
        std::printf("Nothing to put back: no run was stopped.\n");
    for (const std::string& folder : stopped) {
        std::string why;
        if (!RestoreKeys(SavedCopy(folder), why)) {
            std::printf("The registry keys were not put back: %s.\n", why.c_str());
            return 1;
        }
        std::wstring wide = Wide(folder, CP_ACP);
        bool removed = Eventually([&] { return RemoveTree(wide); });
        std::printf("Put the registry keys back as the run stopped in %s saved them; %s.\n", folder.c_str(),
                    removed ? "removed that folder" : "that folder stays, remove it by hand");
    }
    return 0;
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
    if (std::any_of(argv + 1, argv + argc, [](const char* argument) {
            return std::strcmp(argument, "--restore-registry") == 0;
        }))
        return PutBackWhatStoppedRunsLeft(temporary);
    std::vector<std::string> stopped = StoppedRuns(temporary);
    if (!stopped.empty()) {
        std::printf("A run that was stopped left %s, with the registry keys it changes saved in it: put them back "
                    "first with: run-tests.cmd --restore-registry\n",
                    stopped[0].c_str());
        return 2;
    }
    WorkFolder() = MakeWorkFolder(temporary);
    if (WorkFolder().empty()) {
        std::printf("No work folder of the run's own in %s: error %lu. Nothing was changed.\n", temporary.c_str(),
                    GetLastError());
        return 2;
    }
    std::string refused = WorkFolderRefusesStarts(WorkFolder());
    if (!refused.empty()) {
        RemoveTree(Wide(WorkFolder(), CP_ACP));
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
