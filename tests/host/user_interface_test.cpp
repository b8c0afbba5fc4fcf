/*
 * Checks that ShowErrorBox maps its libraries when the first box is shown, and what it does when
 * one of them cannot be had. Tests script the available libraries and functions, show a box and
 * read the recorded calls.
 */
#include "common/common.h"
#include "platform_test.h"

namespace {

using stand_in::CallNames;
using stand_in::CallsTo;
using stand_in::CallTo;
using stand_in::script;

class ErrorBoxTest : public PlatformTest {};

TEST_F(ErrorBoxTest, FirstBoxMapsCommonControlsAndUser32BeforeShowingLaterBoxesOnly)
{
    ShowErrorBox("first");
    ShowErrorBox("second");

    // Two loads for two boxes: the second box reuses what the first one mapped, so only its
    // MessageBoxA is added.
    EXPECT_EQ(CallNames(), Names({"LoadLibraryA", "LoadLibraryA", "MessageBoxA", "MessageBoxA"}));
    EXPECT_TRUE(HasArguments(CallTo("LoadLibraryA", 0), {{"file name", "COMCTL32.DLL"}}));
    EXPECT_TRUE(HasArguments(CallTo("LoadLibraryA", 1), {{"file name", "USER32.DLL"}}));
    EXPECT_TRUE(IsErrorBox(CallTo("MessageBoxA", 0), "first"));
    EXPECT_TRUE(HasArguments(CallTo("MessageBoxA", 1), {{"text", "second"}}));
}

struct MissingCase {
    const char* name;
    std::set<std::string> libraries;
    std::set<std::string> missingFunctions;
    bool boxShown;
};

class MissingUserInterfaceTest : public ErrorBoxTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingUserInterfaceTest, SkipsOnlyWhatCannotBeHad)
{
    script().libraries = GetParam().libraries;
    script().missingFunctions = GetParam().missingFunctions;

    ShowErrorBox("text");

    EXPECT_EQ(CallsTo("MessageBoxA").size(), GetParam().boxShown ? 1u : 0u);
}

// Common controls are optional and the box appears without them. Without USER32 or its MessageBoxA
// there is no box, and ShowErrorBox simply returns.
INSTANTIATE_TEST_SUITE_P(
    Missing, MissingUserInterfaceTest,
    ::testing::Values(MissingCase{"NoCommonControls", {"USER32.DLL"}, {}, true},
                      MissingCase{"NoUser32", {"COMCTL32.DLL"}, {}, false},
                      MissingCase{"NoMessageBox", {"USER32.DLL", "COMCTL32.DLL"}, {"MessageBoxA"}, false}),
    CaseName());

}  // namespace
