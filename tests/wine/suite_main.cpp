// The suite's entry: GoogleTest, a closing line for each group of rows and a
// total, and the suite's folder of test folders removed at the end.
#include "launcher_on_wine.h"

#include <cstdio>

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

class TestsFolderRemoval : public ::testing::Environment {
    void TearDown() override { RemoveTree(Wide(TestsFolder(), CP_ACP)); }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GroupSummary);
    ::testing::AddGlobalTestEnvironment(new TestsFolderRemoval);
    return RUN_ALL_TESTS();
}
