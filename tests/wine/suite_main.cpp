// The suite's entry. Before the first row it saves the registry keys the rows
// change and makes the run's own work folder; after the last, failed rows
// included, it removes that folder and puts the keys back exactly. It prints
// a closing line for each group of rows and a total. --restore-registry puts
// back what a stopped run saved, and runs no row.
#include "launcher_on_wine.h"
#include "saved_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char SavedCopyName[] = "launcher-tests-saved-registry.reg";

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

class MachineAsFound : public ::testing::Environment {
public:
    MachineAsFound(std::string temporary, std::string savedCopy)
        : temporary_(std::move(temporary)), savedCopy_(std::move(savedCopy))
    {
    }

    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(SaveKeys(KeysTheRowsChange(), savedCopy_, why)) << why << ": no row runs, nothing was changed";
        saved_ = true;
        std::printf("Saved the registry keys the rows change in %s; should this run be stopped, put them back "
                    "with: run-tests.cmd --restore-registry\n",
                    savedCopy_.c_str());
        WorkFolder() = MakeWorkFolder(temporary_);
        ASSERT_FALSE(WorkFolder().empty()) << "no work folder of the run's own in " << temporary_ << ": error "
                                           << GetLastError();
        std::printf("Working in %s\n", WorkFolder().c_str());
        std::fflush(stdout);
    }

    void TearDown() override
    {
        if (!WorkFolder().empty()) {
            std::wstring folder = Wide(WorkFolder(), CP_ACP);
            EXPECT_TRUE(Eventually([&] { return RemoveTree(folder); })) << "the work folder " << WorkFolder()
                                                                        << " stays";
        }
        std::string why;
        if (saved_ && RestoreKeys(savedCopy_, why))
            std::printf("Put the registry keys back as they were.\n");
        else if (saved_)
            ADD_FAILURE() << "the registry keys the rows change were not put back: " << why;
    }

private:
    std::string temporary_, savedCopy_;
    bool saved_ = false;
};

int PutBackWhatAStoppedRunSaved(const std::string& savedCopy)
{
    if (GetFileAttributesA(savedCopy.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("Nothing to put back: there is no %s.\n", savedCopy.c_str());
        return 0;
    }
    std::string why;
    if (!RestoreKeys(savedCopy, why)) {
        std::printf("The registry keys were not put back: %s.\n", why.c_str());
        return 1;
    }
    std::printf("Put the registry keys back as %s had them, and removed it.\n", savedCopy.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string temporary = TemporaryFolder();
    if (temporary.empty()) {
        std::printf("TMP (or, without it, TEMP) names a folder this 8-bit program cannot name, neither in the "
                    "system's code page nor by a short name: set TMP and TEMP to a folder such as C:\\Temp and run "
                    "again.\n");
        return 2;
    }
    std::string savedCopy = temporary + SavedCopyName;
    if (std::any_of(argv + 1, argv + argc, [](const char* argument) {
            return std::strcmp(argument, "--restore-registry") == 0;
        }))
        return PutBackWhatAStoppedRunSaved(savedCopy);
    if (GetFileAttributesA(savedCopy.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::printf("A run that was stopped left the registry keys it changes saved in %s: put them back first "
                    "with: run-tests.cmd --restore-registry\n",
                    savedCopy.c_str());
        return 2;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new GroupSummary);
    ::testing::AddGlobalTestEnvironment(new MachineAsFound(temporary, savedCopy));
    return RUN_ALL_TESTS();
}
