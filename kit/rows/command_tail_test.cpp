// The command tail reaches the child byte for byte, directly behind "/a".
#include "fixture/placed_launcher.h"

#include <algorithm>

namespace {

struct TailCase {
    const char* name;
    std::string commandLine;
    std::string tail;
};

void PrintTo(const TailCase& row, std::ostream* out)
{
    *out << row.name;
}

class CommandTail : public PlacedLauncher, public ::testing::WithParamInterface<TailCase> {};

TEST_P(CommandTail, ReachesTheChildBehindTheSwitch)
{
    const std::string& line = GetParam().commandLine;
    bool highBytes = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
    SKIP_UNLESS(!highBytes || Machine().ansiCodePage == 1252, OnlyInCodePage1252);
    PlaceChild(PrimaryName);

    STEP_OR_END_ROW(Start(GetParam().commandLine));

    EXPECT_EQ(Received()["command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tail);
    EXPECT_EQ(Received()["directory"], folder_);
    EXPECT_EQ(ExitStatus(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandTail,
    ::testing::Values(TailCase{"NoArguments", "launcher.exe", ""},
                      TailCase{"QuotedPathWithBlanks", "\"C:\\Program Files\\Torb\\launcher.exe\"   alpha  beta",
                               "alpha  beta"},
                      TailCase{"TabAfterName", "launcher.exe\tword", "word"},
                      TailCase{"ControlBytesAfterName", "launcher.exe\x01\x1f word", "word"},
                      TailCase{"UnclosedQuote", "\"C:\\odd path\\launcher.exe word", ""},
                      TailCase{"QuoteClosedWithoutBlank", "\"launcher.exe\"/x", "/x"},
                      TailCase{"StartsWithSlash", "launcher.exe /silent", "/silent"},
                      TailCase{"HighBytes", "lanc\xe9r.exe\xa0 caf\xe9 \xfc\xff", "caf\xe9 \xfc\xff"},
                      TailCase{"QuotesAndTrailingBlanks", "launcher.exe \"two words\" \"x  ", "\"two words\" \"x  "},
                      TailCase{"LongerThan512Bytes", "launcher.exe " + std::string(3000, 'a'), std::string(3000, 'a')},
                      TailCase{"NearThePlatformLimit", "l " + std::string(32700, 'b'), std::string(32700, 'b')}),
    CaseName());

}  // namespace
