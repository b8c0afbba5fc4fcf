// 64-bit Windows, where the 32-bit launcher runs under WOW64: its child may be
// a 64-bit program, its value is read by 64-bit software, it lives in
// "Program Files (x86)", and its search for the child sees SysWOW64 where a
// path says System32. These rows run on 64-bit Windows only.
#include "fixture/placed_launcher.h"

namespace {

const char SixtyFourBitChildProgram[] = "recording_child_x64.exe";

class Wow64 : public PlacedLauncher {
protected:
    void SetUp() override
    {
        PlacedLauncher::SetUp();
        SKIP_UNLESS(Machine().sixtyFourBit, OnlyOn64BitWindows);
    }
};

TEST_F(Wow64, TheLauncherAndItsThirtyTwoBitChildRunUnderWow64)
{
    PlaceChild(PrimaryName);

    STEP_OR_END_ROW(Start("launcher.exe", true));

    std::map<std::string, std::string> received = Received();
    EXPECT_TRUE(RunsUnderWow64(launcher_.hProcess)) << "the launcher does not run under WOW64";
    EXPECT_EQ(received["bits"], "32");
    EXPECT_EQ(received["wow64"], "yes");
    Release();
    EXPECT_EQ(ExitStatus(), 0u);
}

// Where a 32-bit program is installed on 64-bit Windows, and a 64-bit reader of
// the value it records: both registry views hold what the launcher wrote (the
// key is not one that WOW64 redirects).
TEST_F(Wow64, InProgramFilesX86ItRecordsAValueThatA64BitReaderSeesInBothViews)
{
    SKIP_UNLESS(Machine().elevated, OnlyElevated);
    SKIP_UNLESS(Machine().runsX64Programs, OnlyWithX64Programs);
    // A 32-bit program is given the x86 folder as its Program Files. The
    // row's folder there is named for the run, beside what is installed.
    std::string programFiles = Ansi(ProgramFilesFolder());
    ASSERT_EQ(programFiles, Ansi(ProgramFilesX86Folder()));
    STEP_OR_END_ROW(MoveTo(programFiles + WorkFolder().substr(WorkFolder().rfind('\\'))));
    PlaceChild(PrimaryName);

    STEP_OR_END_ROW(Start("\"" + LauncherPath() + "\" go"));

    std::map<std::string, std::string> received = Received();
    EXPECT_EQ(received["command line"], "ovd-temp-pak-wx905.exe /ago");
    EXPECT_EQ(received["directory"], folder_);
    EXPECT_EQ(ExitStatus(), 0u);

    std::map<std::string, std::string> read = RunToEnd("value_reader_x64.exe");
    EXPECT_EQ(read["bits"], "64");
    std::string terminated = folder_ + '\0';
    std::string written = Utf8(Hex(reinterpret_cast<const BYTE*>(terminated.data()), terminated.size()));
    EXPECT_EQ(read["ansi 64-bit view"], written);
    EXPECT_EQ(read["ansi 32-bit view"], written);
    EXPECT_EQ(read["wide 64-bit view"], folder_);
    EXPECT_EQ(read["wide 32-bit view"], folder_);
}

// The launcher's search for its child goes through the system folder, which
// WOW64 redirects for a 32-bit program: a child only in the native System32
// (Sysnative, as a 32-bit program names it) is not found; one in SysWOW64 is.
TEST_F(Wow64, ItsSearchForTheChildSeesSysWow64WhereThePathSaysSystem32)
{
    SKIP_UNLESS(Machine().elevated, OnlyElevated);
    char windows[MAX_PATH], system[MAX_PATH];
    std::string windowsFolder(windows, GetWindowsDirectoryA(windows, sizeof windows));
    std::string systemFolder(system, GetSystemDirectoryA(system, sizeof system));  // SysWOW64, seen from here
    STEP_OR_END_ROW(PlaceAt(SixtyFourBitChildProgram, windowsFolder + "\\Sysnative\\" + PrimaryName));

    STEP_OR_END_ROW(Start("launcher.exe"));
    EXPECT_EQ(ExitStatus(), 1u) << "a child only in the native System32 was started";
    EXPECT_FALSE(ReceivedExists());
    ForgetLauncher();

    STEP_OR_END_ROW(PlaceAt("recording_child.exe", systemFolder + "\\" + PrimaryName));
    STEP_OR_END_ROW(Start("launcher.exe"));
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(Received()["bits"], "32");
}

// A 64-bit child, under the primary name (blocking wait at idle priority) and
// the fallback name (polled wait, class unchanged): the tail reaches it byte for
// byte, and the launcher holds until it ends.

struct SixtyFourBitCase {
    const char* name;
    const char* programName;
    std::string command;
    bool primary;
};

void PrintTo(const SixtyFourBitCase& row, std::ostream* out)
{
    *out << row.name;
}

class SixtyFourBitChild : public Wow64, public ::testing::WithParamInterface<SixtyFourBitCase> {};

TEST_P(SixtyFourBitChild, GetsTheTailAndIsWaitedFor)
{
    SKIP_UNLESS(Machine().runsX64Programs, OnlyWithX64Programs);
    PlaceProgram(SixtyFourBitChildProgram, GetParam().programName);
    // A byte above 0x7F only where it is text: in code page 1252 it is é.
    const std::string tail = std::string("-x \"a  b\" /y ") + (Machine().ansiCodePage == 1252 ? "\xe9 " : "");

    STEP_OR_END_ROW(Start("launcher.exe  " + tail, true));

    std::map<std::string, std::string> received = Received();
    EXPECT_EQ(received["bits"], "64");
    EXPECT_EQ(received["command line"], GetParam().command + tail);
    if (GetParam().primary) {
        EXPECT_TRUE(Eventually([this] { return LauncherClass() == IDLE_PRIORITY_CLASS; }))
            << "class stayed 0x" << std::hex << LauncherClass();
    } else {
        EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
        SleepPastTheNextPolls();
        EXPECT_EQ(LauncherClass(), StartClass);
    }
    EXPECT_TRUE(Running()) << "the launcher ended before its 64-bit child";

    Release();
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(LauncherClass(), StartClass);
}

INSTANTIATE_TEST_SUITE_P(SixtyFourBit, SixtyFourBitChild,
                         ::testing::Values(SixtyFourBitCase{"PrimaryName", PrimaryName, "ovd-temp-pak-wx905.exe /a", true},
                                           SixtyFourBitCase{"FallbackName", FallbackName, "pakwx905.EXE /a", false}),
                         CaseName());

}  // namespace
