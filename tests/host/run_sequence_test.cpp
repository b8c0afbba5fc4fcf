#include "common/common.h"
#include "platform_test.h"

#include <algorithm>

namespace {

using stand_in::CallNames;
using stand_in::CallsTo;
using stand_in::CallTo;
using stand_in::script;

class RunSequenceTest : public PlatformTest {
protected:
    // WinMain takes a writable char*, hence the cast; the literals passed here must not be written
    // to.
    static int Run(const char* tail)
    {
        return WinMain(nullptr, nullptr, const_cast<char*>(tail), SW_SHOWDEFAULT);
    }

    // Gives the index of the first call to the function. One that was never called gets the number
    // of calls, so it ranks behind all that were, and a "less than" check fails when its left side
    // is missing.
    static long Position(const std::string& function)
    {
        std::vector<std::string> names = CallNames();
        return std::find(names.begin(), names.end(), function) - names.begin();
    }
};

TEST_F(RunSequenceTest, RecordsTheLocationBeforeStartingTheChildWithTheTail)
{
    EXPECT_EQ(Run("alpha  beta "), 0);

    // The close ends the registry work, so if it comes before the first priority query, the whole
    // recording does.
    EXPECT_LT(Position("RegCloseKey"), Position("GetPriorityClass"));
    ASSERT_EQ(CallsTo("CreateProcessA").size(), 1u);
    EXPECT_EQ(CallTo("CreateProcessA").Argument("command line"), "ovd-temp-pak-wx905.exe /aalpha  beta ");
    EXPECT_EQ(CallsTo("RegSetValueExA").size(), 1u);
    EXPECT_TRUE(CallsTo("LoadLibraryA").empty()) << "a run that shows nothing mapped a library";
    ExpectEverythingReleased();
}

TEST_F(RunSequenceTest, RefusedKeyIsReportedOnceAndTheChildStillStarts)
{
    script().createKeyResult = ERROR_ACCESS_DENIED;

    // The refused key costs a box but not the run: the child is started afterwards and the status
    // is still 0.
    EXPECT_EQ(Run(""), 0);

    ASSERT_EQ(CallsTo("MessageBoxA").size(), 1u);
    EXPECT_LT(Position("MessageBoxA"), Position("CreateProcessA"));
    EXPECT_EQ(CallTo("CreateProcessA").Argument("command line"), "ovd-temp-pak-wx905.exe /a");
    ExpectEverythingReleased();
}

// Where this Windows has the means, the library search is narrowed to the
// system folder before anything else the run does; elsewhere the run is as it was.
struct LibrarySearchCase {
    const char* name;
    std::set<std::string> missingFunctions;  // what this KERNEL32 lacks
    std::string narrowingCall;               // none on the oldest Windows
    // Read only when narrowingCall is not empty.
    std::pair<std::string, std::string> argument;
};

// GoogleTest finds this by the type's namespace and prints the case name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const LibrarySearchCase& row, std::ostream* out)
{
    *out << row.name;
}

class LibrarySearchTest : public RunSequenceTest, public ::testing::WithParamInterface<LibrarySearchCase> {};

TEST_P(LibrarySearchTest, IsNarrowedBeforeAnythingElseTheRunDoes)
{
    script().missingFunctions = GetParam().missingFunctions;
    const std::string& narrowingCall = GetParam().narrowingCall;

    EXPECT_EQ(Run("x"), 0);

    std::vector<std::string> expectedStart = {"GetCurrentDirectoryA"};
    if (!narrowingCall.empty())
        expectedStart.insert(expectedStart.begin(), narrowingCall);
    std::vector<std::string> names = CallNames();
    names.resize(std::min(names.size(), expectedStart.size()));
    EXPECT_EQ(names, expectedStart);
    if (!narrowingCall.empty())
        EXPECT_TRUE(HasArguments(CallTo(narrowingCall), {GetParam().argument}));
    EXPECT_EQ(CallTo("CreateProcessA").Argument("command line"), "ovd-temp-pak-wx905.exe /ax");
    EXPECT_TRUE(CallsTo("MessageBoxA").empty());
    ExpectEverythingReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Kernel32Kinds, LibrarySearchTest,
    ::testing::Values(
        LibrarySearchCase{"Windows8AndLater", {}, "SetDefaultDllDirectories", {"directory flags", "0x800"}},
        LibrarySearchCase{"WindowsXpSp1To7", {"SetDefaultDllDirectories"}, "SetDllDirectoryA", {"path name", ""}},
        LibrarySearchCase{"Windows95To2000", {"SetDefaultDllDirectories", "SetDllDirectoryA"}, "", {}}),
    CaseName());

struct StatusCase {
    const char* name;
    std::set<std::string> programs;
    DWORD version;
    std::deque<stand_in::WaitStep> waits;
    int status;
};

class ExitStatusTest : public RunSequenceTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ExitStatusTest, TellsHowTheChildRunEnded)
{
    script().programs = GetParam().programs;
    script().version = GetParam().version;
    script().waits = GetParam().waits;

    EXPECT_EQ(Run("x"), GetParam().status);

    ExpectEverythingReleased();
}

// The two values differ in the top bit, which GetVersion leaves clear on the NT family and sets on
// Windows 95, 98 and Me.
const DWORD Nt = 0x23F00206;
const DWORD Windows98 = 0xC0000A04;

// Status 0 means a child ended, 1 that neither program started, 2 that a wait failed. Once the
// listed waits are used up the child counts as ended: PrimaryEndedWhilePolled times out once and
// then returns 0.
INSTANTIATE_TEST_SUITE_P(
    Runs, ExitStatusTest,
    ::testing::Values(
        StatusCase{"PrimaryEnded", {"ovd-temp-pak-wx905.exe"}, Nt, {}, 0},
        StatusCase{"PrimaryEndedWhilePolled", {"ovd-temp-pak-wx905.exe"}, Windows98, {{WAIT_TIMEOUT, {}}}, 0},
        StatusCase{"FallbackEnded", {"pakwx905.EXE"}, Nt, {{WAIT_TIMEOUT, {}}}, 0},
        StatusCase{"NeitherStarted", {}, Nt, {}, 1},
        StatusCase{"BlockingWaitFailed", {"ovd-temp-pak-wx905.exe"}, Nt, {{WAIT_FAILED, {}}}, 2},
        StatusCase{"PolledWaitFailed", {"ovd-temp-pak-wx905.exe"}, Windows98, {{WAIT_FAILED, {}}}, 2},
        StatusCase{"FallbackWaitFailed", {"pakwx905.EXE"}, Nt, {{WAIT_TIMEOUT, {}}, {WAIT_FAILED, {}}}, 2}),
    CaseName());

}  // namespace
