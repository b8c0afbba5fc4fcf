// The registry record: a new key, an existing one, a drive root, a refused key.
#include "fixture/launcher_key.h"

namespace {

// The key must be absent at the start because Windows takes a key's class only when the key is
// created. With a key left over, the class check would say nothing about this launcher.
TEST_F(PlacedLauncher, NewKeyGetsItsClassAndTheDirectoryWithItsTerminator)
{
    STEP_OR_END_ROW(NeedNoExtrasKey());
    PlaceChild(PrimaryName);

    STEP_OR_END_ROW(Start("launcher.exe"));
    EXPECT_EQ(ExitStatus(), 0u);

    RegistryValue value = ReadValue(ExtrasKey, "Extension path");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    // Raw bytes are compared, so the terminator counts: a value stored one byte short fails here,
    // though most readers would show the same text.
    EXPECT_EQ(value.bytes, folder_ + '\0');
    EXPECT_EQ(KeyClass(ExtrasKey), "EXTRAS LOCATION");
}

// The key starts with a different class and another value, so the row shows that the launcher
// opens what is there and replaces one value without recreating the key.
TEST_F(PlacedLauncher, ExistingKeyHasItsValueOverwrittenAndOthersLeftAlone)
{
    PlaceChild(PrimaryName);
    STEP_OR_END_ROW(CreateExtrasKey("ANOTHER CLASS"));

    STEP_OR_END_ROW(Start("launcher.exe"));
    EXPECT_EQ(ExitStatus(), 0u);

    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
    EXPECT_EQ(ReadValue(ExtrasKey, "Other value").bytes, std::string("left alone") + '\0');
}

TEST_F(PlacedLauncher, DriveRootIsStoredWithItsBackslash)
{
    PlaceChild(PrimaryName);

    // The first three characters are letter, colon and backslash: "D:\work\row" gives "D:\". This
    // needs a work folder on a drive letter, not a network share.
    std::string root = folder_.substr(0, 3);  // the drive the test's folder is on

    STEP_OR_END_ROW(Start("launcher.exe", false, root));
    EXPECT_EQ(ExitStatus(), 0u);

    // A root is the one folder whose path keeps its closing backslash, so neither trimming it nor
    // adding a second would pass.
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, root + '\0');
    EXPECT_EQ(Received()["directory"], root);
}

TEST_F(PlacedLauncher, RefusedKeyShowsOneBoxAndTheChildStartsOnlyAfterItIsDismissed)
{
    PlaceChild(PrimaryName);
    STEP_OR_END_ROW(CreateExtrasKey("EXTRAS LOCATION", true));

    STEP_OR_END_ROW(Start("launcher.exe tail"));

    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_EQ(boxes.size(), 1u) << "not one error box";
    EXPECT_EQ(boxes[0].text, "Failure createing registry key.\n\n");
    // This has to be checked before the box is dismissed, since afterwards the child is expected
    // to start.
    EXPECT_FALSE(ReceivedExists()) << "the child started while the box was up";

    // Posted rather than sent, so the suite does not block on the launcher's handling of it.
    PostMessageA(boxes[0].window, WM_COMMAND, IDOK, 0);

    EXPECT_EQ(Received()["command line"], "ovd-temp-pak-wx905.exe /atail");
    EXPECT_EQ(Received()["error box open"], "no");
    EXPECT_EQ(ExitStatus(), 0u);
    // The value from before the run is still there: the refusal stops the record but neither the
    // child nor the exit status 0.
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, std::string("C:\\old place") + '\0');
}

}  // namespace
