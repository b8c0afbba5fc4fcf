// Starting the child: the fallback name, the search for the first name,
// refusal, a signed copy, and the launcher's code run at another base.
#include "fixture/launcher_key.h"

#include <iterator>

namespace {

TEST_F(PlacedLauncher, FallbackNameIsStartedWithTheSameTailAndPolledAtUnchangedPriority)
{
    PlaceChild(FallbackName);

    STEP_OR_END_ROW(Start("launcher.exe -x \"y\"", true));

    EXPECT_EQ(Received()["command line"], "pakwx905.EXE /a-x \"y\"");
    // Polling services the thread's queue, so posting to it succeeds even on the NT family.
    EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
    SleepPastTheNextPolls();
    EXPECT_EQ(LauncherClass(), StartClass);
    EXPECT_TRUE(Running()) << "a quit message ended the wait";

    Release();
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(LauncherClass(), StartClass);
}

TEST_F(PlacedLauncher, CommandTooLongForThePrimaryNameFallsBackWithTheWholeTail)
{
    PlaceChild(PrimaryName);
    PlaceChild(FallbackName);
    std::string tail(32750, 'c');  // 25 + tail is past the platform's limit, 15 + tail is not

    STEP_OR_END_ROW(Start("l " + tail));

    EXPECT_EQ(Received()["command line"], "pakwx905.EXE /a" + tail);
    EXPECT_EQ(ExitStatus(), 0u);
}

// The second name is tried only once Windows has searched every folder for
// the first: with only the second name beside the launcher, a program of the
// first name in the working folder runs instead.
TEST_F(PlacedLauncher, FirstNameInTheWorkingFolderRunsBeforeTheSecondNameBesideIt)
{
    SKIP_UNLESS(Machine().searchesWorkingFolder, OnlyWhereTheWorkingFolderIsSearched);
    PlaceChild(FallbackName);
    std::string startIn = folder_ + "\\start in";
    ASSERT_TRUE(CreateDirectoryA(startIn.c_str(), nullptr));
    STEP_OR_END_ROW(PlaceAt("recording_child.exe", startIn + "\\" + PrimaryName));

    STEP_OR_END_ROW(Start("launcher.exe", false, startIn));

    EXPECT_EQ(Received()["command line"], "ovd-temp-pak-wx905.exe /a");
    EXPECT_EQ(Received()["directory"], startIn);
    EXPECT_EQ(ExitStatus(), 0u);
}

TEST_F(PlacedLauncher, NeitherProgramPresentEndsWithStatus1AndNoBox)
{
    STEP_OR_END_ROW(Start("launcher.exe tail"));

    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_TRUE(boxes.empty()) << "an error box appeared: \"" << boxes[0].text << "\"";
    EXPECT_EQ(ExitStatus(), 1u);
    EXPECT_FALSE(ReceivedExists());
    EXPECT_TRUE(ReadValue(ExtrasKey, "Extension path").exists);
}

// The size of the certificate table in a program file: nonzero once signed.
DWORD SignatureSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(IMAGE_DOS_HEADER))
        return 0;
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    return headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size;
}

// A signed launcher runs like the unsigned build: the suite's own launcher.exe
// where a signed release gave it, else the copy the signing test signed with
// its throw-away certificate.
TEST_F(PlacedLauncher, SignedCopyRecordsStartsTheChildAndEnds)
{
    std::string signedCopy = "launcher.exe";
    if (WhyNotUsed(signedCopy).empty() && SignatureSize(ProgramFolder() + "\\" + signedCopy) == 0)
        signedCopy = "signing-test\\launcher-signed.exe";
    std::string path = ProgramFolder() + "\\" + signedCopy, notUsed = WhyNotUsed(signedCopy);
    if (!notUsed.empty())
        FAIL() << notUsed;
    SKIP_UNLESS(SignatureSize(path) != 0,
                "unsigned-launcher: "
                "this launcher.exe is unsigned and no signing-test\\launcher-signed.exe is beside it");
    // Under Wine, which checks no signature, the copy signed with the signing test's throw-away certificate.
    SKIP_UNLESS(Machine().wine || WindowsVerifiesSignature(Wide(path, CP_ACP)),
                "signature-not-verified: Windows does not verify the signature of " + signedCopy +
                    ": only a signature it verifies is used");
    PlaceChild(PrimaryName);
    PlaceProgram(signedCopy.c_str(), "launcher.exe");

    STEP_OR_END_ROW(Start("launcher.exe signed run"));

    EXPECT_EQ(Received()["command line"], "ovd-temp-pak-wx905.exe /asigned run");
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
}

// The launcher's code run at another base than its own: every absolute
// address in it must have been relocated for the run to come out right.

const char RelocatingLoaderStatuses[] = "90: not mapped elsewhere, 91: an import missing, 92: the launcher returned";

TEST_F(PlacedLauncher, RelocatedToAnotherBaseItRecordsStartsWaitsAndEnds)
{
    PlaceChild(PrimaryName);
    UseRelocatingLoader();

    STEP_OR_END_ROW(Start("relocating_loader.exe  -r \"x y\"", true));

    ASSERT_EQ(Received()["command line"], "ovd-temp-pak-wx905.exe /a-r \"x y\"");
    ASSERT_TRUE(Eventually([this] { return LauncherClass() == IDLE_PRIORITY_CLASS; }));
    EXPECT_TRUE(Running());
    Release();
    EXPECT_EQ(ExitStatus(), 0u) << RelocatingLoaderStatuses;
    EXPECT_EQ(LauncherClass(), StartClass);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
}

TEST_F(PlacedLauncher, RelocatedToAnotherBaseItShowsItsBoxAndPollsAfterAFallback)
{
    PlaceChild(FallbackName);
    UseRelocatingLoader();
    STEP_OR_END_ROW(CreateExtrasKey("EXTRAS LOCATION", true));

    STEP_OR_END_ROW(Start("relocating_loader.exe tail", true));

    ASSERT_NO_FATAL_FAILURE(DismissTheOneBox("Failure createing registry key.\n\n"));
    EXPECT_EQ(Received()["command line"], "pakwx905.EXE /atail");
    EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
    SleepPastTheNextPolls();
    EXPECT_TRUE(Running());
    Release();
    EXPECT_EQ(ExitStatus(), 0u) << RelocatingLoaderStatuses;
}

}  // namespace
