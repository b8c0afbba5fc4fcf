#include "child_run/child_run.h"
#include "platform_test.h"

#include <algorithm>
#include <set>

namespace {

using stand_in::CallNames;
using stand_in::CallsTo;
using stand_in::CallTo;
using stand_in::script;
using stand_in::WaitStep;

const char Primary[] = "ovd-temp-pak-wx905.exe /a";
const char Fallback[] = "pakwx905.EXE /a";

class LaunchTest : public PlatformTest {};

TEST_F(LaunchTest, StartsThePrimaryCommandWithTheSettledCreationSettings)
{
    ChildLaunch launch = LaunchChildProgram("");

    EXPECT_EQ(launch.attempt, LaunchAttempt::Primary);
    ASSERT_EQ(CallsTo("CreateProcessA").size(), 1u);
    EXPECT_TRUE(HasArguments(CallTo("CreateProcessA"),
                             {{"application name", "NULL"},
                              {"command line", Primary},
                              {"process attributes", "NULL"},
                              {"thread attributes", "NULL"},
                              {"inherit handles", "0"},
                              {"creation flags", "0x4000A00"},
                              {"environment", "NULL"},
                              {"current directory", "."},
                              {"startup info", "cb=" + std::to_string(sizeof(STARTUPINFOA)) + ", rest zero"}}));
    // The thread handle is closed at once; the process handle goes to the wait.
    EXPECT_EQ(stand_in::Unreleased(), std::set<void*>{launch.process});
    EXPECT_EQ(launch.savedPriorityClass, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    CloseHandle(launch.process);
    ExpectEverythingReleased();
}

TEST_F(LaunchTest, ReadsThePriorityClassBeforeTheFirstAttempt)
{
    script().priorityClass = HIGH_PRIORITY_CLASS;

    ChildLaunch launch = LaunchChildProgram("x");

    std::vector<std::string> names = CallNames();
    auto read = std::find(names.begin(), names.end(), "GetPriorityClass");
    auto create = std::find(names.begin(), names.end(), "CreateProcessA");
    EXPECT_LT(read, create);
    EXPECT_TRUE(HasArguments(CallTo("GetPriorityClass"), {{"process", stand_in::PointerText(stand_in::OwnProcess)}}));
    EXPECT_EQ(launch.savedPriorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    CloseHandle(launch.process);
}

struct CommandCase {
    const char* name;
    std::string tail;
};

class ComposedCommandTest : public LaunchTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ComposedCommandTest, BothCommandsAreTheFixedTextFollowedByTheWholeTail)
{
    script().programs = {};  // both refused, so both commands are seen
    const std::string& tail = GetParam().tail;

    ChildLaunch launch = LaunchChildProgram(tail.c_str());

    EXPECT_EQ(launch.attempt, LaunchAttempt::None);
    ASSERT_EQ(CallsTo("CreateProcessA").size(), 2u);
    EXPECT_EQ(CallTo("CreateProcessA").Argument("command line"), Primary + tail);
    EXPECT_EQ(CallTo("CreateProcessA", 1).Argument("command line"), Fallback + tail);
    EXPECT_TRUE(CallsTo("MessageBoxA").empty());
    ExpectEverythingReleased();
}

INSTANTIATE_TEST_SUITE_P(Tails, ComposedCommandTest,
                         ::testing::Values(CommandCase{"Empty", ""},
                                           CommandCase{"StartsWithSlash", "/x"},
                                           CommandCase{"QuotesAndBlanks", "\"a b\"  c  "},
                                           CommandCase{"HighBytes", "\xe9\xff"},
                                           CommandCase{"LongerThan512Bytes", std::string(5000, 't')},
                                           CommandCase{"LongerThanThePlatformTakes", std::string(40000, 'l')}),
                         CaseName());

TEST_F(LaunchTest, FallsBackToTheShortNameWithTheSameTail)
{
    script().programs = {"pakwx905.EXE"};

    ChildLaunch launch = LaunchChildProgram("-v \"x\"");

    EXPECT_EQ(launch.attempt, LaunchAttempt::Fallback);
    ASSERT_EQ(CallsTo("CreateProcessA").size(), 2u);
    EXPECT_EQ(CallTo("CreateProcessA", 1).Argument("command line"), "pakwx905.EXE /a-v \"x\"");
    EXPECT_TRUE(CallsTo("MessageBoxA").empty());
    EXPECT_EQ(stand_in::Unreleased(), std::set<void*>{launch.process});
    CloseHandle(launch.process);
}

TEST_F(LaunchTest, AWholeLongTailReachesTheChild)
{
    std::string tail(32766 - sizeof Primary + 1, 'q');  // the longest command the platform takes

    ChildLaunch launch = LaunchChildProgram(tail.c_str());

    EXPECT_EQ(launch.attempt, LaunchAttempt::Primary);
    EXPECT_EQ(CallTo("CreateProcessA").Argument("command line"), Primary + tail);
    CloseHandle(launch.process);
}

TEST_F(LaunchTest, NoRoomForTheCommandMeansNothingIsStarted)
{
    script().allocationFails = true;

    ChildLaunch launch = LaunchChildProgram("x");

    EXPECT_EQ(launch.attempt, LaunchAttempt::None);
    EXPECT_TRUE(CallsTo("CreateProcessA").empty());
    EXPECT_TRUE(CallsTo("MessageBoxA").empty());
    ExpectEverythingReleased();
}

// The library search each start hands the child, as calls in their order.
struct ChildSearchCase {
    const char* name;
    std::set<std::string> missingFunctions;
    std::vector<std::string> calls;  // SetDllDirectoryA's argument and CreateProcessA, both attempts
};

void PrintTo(const ChildSearchCase& row, std::ostream* out)
{
    *out << row.name;
}

class ChildLibrarySearchTest : public LaunchTest, public ::testing::WithParamInterface<ChildSearchCase> {};

TEST_P(ChildLibrarySearchTest, EachStartGivesTheChildTheSearchItWouldHaveWithoutTheLauncher)
{
    script().missingFunctions = GetParam().missingFunctions;
    script().programs = {};  // both refused, so both starts are seen

    LaunchChildProgram("x");

    std::vector<std::string> calls;
    for (const stand_in::Call& call : stand_in::Calls()) {
        if (call.function == "SetDllDirectoryA") {
            std::string path = call.Argument("path name");
            calls.push_back("SetDllDirectoryA(" + (path == "NULL" ? path : '"' + path + '"') + ")");
        }
        if (call.function == "CreateProcessA" || call.function == "SetDefaultDllDirectories")
            calls.push_back(call.function);
    }
    EXPECT_EQ(calls, GetParam().calls);
    ExpectEverythingReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Kernel32Kinds, ChildLibrarySearchTest,
    ::testing::Values(
        // The narrowing is the process's own, which no child inherits.
        ChildSearchCase{"Windows8AndLater", {}, {"CreateProcessA", "CreateProcessA"}},
        // The DLL directory is inherited: the default around each start, narrowed again at once.
        ChildSearchCase{"WindowsXpSp1To7",
                        {"SetDefaultDllDirectories"},
                        {"SetDllDirectoryA(NULL)", "CreateProcessA", "SetDllDirectoryA(\"\")", "SetDllDirectoryA(NULL)",
                         "CreateProcessA", "SetDllDirectoryA(\"\")"}},
        ChildSearchCase{"Windows95To2000", {"SetDefaultDllDirectories", "SetDllDirectoryA"},
                        {"CreateProcessA", "CreateProcessA"}}),
    CaseName());

class WaitTest : public PlatformTest {
protected:
    // A child launched as the attempt says, with the record cleared for the wait.
    static ChildLaunch Launched(LaunchAttempt attempt, DWORD priorityClass = HIGH_PRIORITY_CLASS)
    {
        script().priorityClass = priorityClass;
        if (attempt == LaunchAttempt::Fallback)
            script().programs = {"pakwx905.EXE"};
        ChildLaunch launch = LaunchChildProgram("");
        EXPECT_EQ(launch.attempt, attempt);
        stand_in::ClearCalls();
        return launch;
    }

    void TearDown() override
    {
        ExpectEverythingReleased();
        PlatformTest::TearDown();
    }
};

struct VersionCase {
    const char* name;
    DWORD version;
    bool polled;
};

class WaitModeTest : public WaitTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(WaitModeTest, FollowsThePlatformFamilyAfterAPrimaryStart)
{
    ChildLaunch launch = Launched(LaunchAttempt::Primary);
    script().version = GetParam().version;
    if (GetParam().polled)
        script().waits = {{WAIT_TIMEOUT, {}}};

    EXPECT_EQ(WaitForChildProgram(launch), ChildEnded);

    if (GetParam().polled) {
        EXPECT_EQ(CallNames(), Names({"GetCurrentProcess", "SetPriorityClass", "GetVersion", "WaitForSingleObject",
                                      "LoadLibraryA", "PeekMessageA", "WaitForSingleObject", "GetCurrentProcess",
                                      "SetPriorityClass", "CloseHandle"}));
        EXPECT_TRUE(HasArguments(CallTo("WaitForSingleObject"),
                                 {{"handle", stand_in::PointerText(launch.process)}, {"milliseconds", "500"}}));
    } else {
        EXPECT_EQ(CallNames(), Names({"GetCurrentProcess", "SetPriorityClass", "GetVersion", "WaitForSingleObjectEx",
                                      "GetCurrentProcess", "SetPriorityClass", "CloseHandle"}));
        EXPECT_TRUE(HasArguments(CallTo("WaitForSingleObjectEx"), {{"handle", stand_in::PointerText(launch.process)},
                                                                   {"milliseconds", "0xFFFFFFFF"},
                                                                   {"alertable", "0"}}));
    }
    EXPECT_TRUE(HasArguments(CallTo("SetPriorityClass"), {{"class", "0x40"}}));
    EXPECT_TRUE(HasArguments(CallTo("SetPriorityClass", 1), {{"class", "0x80"}}));
    EXPECT_TRUE(
        HasArguments(CallTo("SetPriorityClass", 1), {{"process", stand_in::PointerText(stand_in::OwnProcess)}}));
}

INSTANTIATE_TEST_SUITE_P(Versions, WaitModeTest,
                         ::testing::Values(VersionCase{"NtFamily", 0x23F00206, false},
                                           VersionCase{"Nt4", 0x05650004, false},
                                           VersionCase{"SixteenBitHost", 0x80000A03, false},
                                           VersionCase{"Windows95", 0xC0000004, true},
                                           VersionCase{"Windows98", 0xC0000A04, true},
                                           VersionCase{"WindowsMe", 0xC0005A04, true}),
                         CaseName());

TEST_F(WaitTest, FailedBlockingWaitIsReportedAtIdlePriorityThenRestored)
{
    ChildLaunch launch = Launched(LaunchAttempt::Primary);
    script().waits = {{WAIT_FAILED, {}}};

    EXPECT_EQ(WaitForChildProgram(launch), ChildWaitFailed);

    EXPECT_EQ(CallNames(), Names({"GetCurrentProcess", "SetPriorityClass", "GetVersion", "WaitForSingleObjectEx",
                                  "LoadLibraryA", "LoadLibraryA", "MessageBoxA", "GetCurrentProcess",
                                  "SetPriorityClass", "CloseHandle"}));
    EXPECT_TRUE(IsErrorBox(CallTo("MessageBoxA"), "Failure waiting for process."));
    EXPECT_EQ(script().priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
}

TEST_F(WaitTest, FailedPolledWaitEndsSilently)
{
    ChildLaunch launch = Launched(LaunchAttempt::Primary);
    script().version = 0xC0000A04;
    script().waits = {{WAIT_TIMEOUT, {}}, {WAIT_FAILED, {}}};

    EXPECT_EQ(WaitForChildProgram(launch), ChildWaitFailed);

    EXPECT_TRUE(CallsTo("MessageBoxA").empty());
    EXPECT_EQ(CallsTo("WaitForSingleObject").size(), 2u);
    EXPECT_EQ(script().priorityClass, static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    EXPECT_EQ(CallsTo("CloseHandle").size(), 1u);
}

TEST_F(WaitTest, FallbackPollsOnEveryFamilyDrainingMessagesAndIgnoringQuit)
{
    ChildLaunch launch = Launched(LaunchAttempt::Fallback, NORMAL_PRIORITY_CLASS);
    script().version = 0x23F00206;  // NT family
    script().queuedMessages = {WM_QUIT};
    script().waits = {{WAIT_TIMEOUT, {WM_USER}}, {WAIT_TIMEOUT, {WM_TIMER}}};

    EXPECT_EQ(WaitForChildProgram(launch), ChildEnded);

    EXPECT_EQ(CallNames(),
              Names({"WaitForSingleObject", "LoadLibraryA", "PeekMessageA", "TranslateMessage", "DispatchMessageA",
                     "PeekMessageA", "TranslateMessage", "DispatchMessageA", "PeekMessageA", "WaitForSingleObject",
                     "PeekMessageA", "TranslateMessage", "DispatchMessageA", "PeekMessageA", "WaitForSingleObject",
                     "CloseHandle"}));
    std::vector<std::string> dispatched;
    for (const auto& call : CallsTo("DispatchMessageA"))
        dispatched.push_back(call.Argument("message"));
    EXPECT_EQ(dispatched, Names({"0x12", "0x400", "0x113"}));
    EXPECT_TRUE(HasArguments(CallTo("PeekMessageA"),
                             {{"window", "NULL"}, {"filter min", "0x0"}, {"filter max", "0x0"}, {"remove", "0x1"}}));
    EXPECT_TRUE(CallsTo("SetPriorityClass").empty());
    EXPECT_TRUE(CallsTo("GetVersion").empty());
}

TEST_F(WaitTest, PolledWaitMapsUser32OnceAndOnlyWhenItFirstDrains)
{
    ChildLaunch launch = Launched(LaunchAttempt::Primary);
    script().version = 0xC0000A04;  // Windows 98
    script().waits = {{WAIT_TIMEOUT, {}}, {WAIT_TIMEOUT, {WM_USER}}, {WAIT_TIMEOUT, {}}};

    EXPECT_EQ(WaitForChildProgram(launch), ChildEnded);

    ASSERT_EQ(CallsTo("LoadLibraryA").size(), 1u);
    EXPECT_TRUE(HasArguments(CallTo("LoadLibraryA"), {{"file name", "USER32.DLL"}}));
    std::vector<std::string> names = CallNames();
    EXPECT_LT(std::find(names.begin(), names.end(), "WaitForSingleObject"),
              std::find(names.begin(), names.end(), "LoadLibraryA"));
    EXPECT_EQ(CallsTo("PeekMessageA").size(), 4u);
    EXPECT_EQ(CallsTo("DispatchMessageA").size(), 1u);
}

struct LostPumpCase {
    const char* name;
    std::set<std::string> libraries;
    std::set<std::string> missingFunctions;
};

class LostPumpTest : public WaitTest, public ::testing::WithParamInterface<LostPumpCase> {};

TEST_P(LostPumpTest, PolledWaitStillWaitsForTheChild)
{
    ChildLaunch launch = Launched(LaunchAttempt::Fallback);
    script().libraries = GetParam().libraries;
    script().missingFunctions = GetParam().missingFunctions;
    script().waits = {{WAIT_TIMEOUT, {WM_USER}}, {WAIT_TIMEOUT, {}}};

    EXPECT_EQ(WaitForChildProgram(launch), ChildEnded);

    EXPECT_EQ(CallsTo("WaitForSingleObject").size(), 3u);
    EXPECT_TRUE(CallsTo("PeekMessageA").empty());
    EXPECT_TRUE(CallsTo("DispatchMessageA").empty());
}

INSTANTIATE_TEST_SUITE_P(Missing, LostPumpTest,
                         ::testing::Values(LostPumpCase{"NoUser32", {}, {}},
                                           LostPumpCase{"NoPeekMessage", {"USER32.DLL"}, {"PeekMessageA"}},
                                           LostPumpCase{"NoTranslateMessage", {"USER32.DLL"}, {"TranslateMessage"}},
                                           LostPumpCase{"NoDispatchMessage", {"USER32.DLL"}, {"DispatchMessageA"}}),
                         CaseName());

TEST_F(WaitTest, NothingStartedMeansNothingToWaitFor)
{
    EXPECT_EQ(WaitForChildProgram({LaunchAttempt::None, nullptr, NORMAL_PRIORITY_CLASS}), ChildNotStarted);

    EXPECT_TRUE(stand_in::Calls().empty());
}

}  // namespace
