// Text outside ASCII: UTF-8 as the launcher's ANSI code page, and code page
// 932 where Windows ignores that request.
#include "fixture/placed_launcher.h"

#include <algorithm>

namespace {

// Text outside the system's code page. The launcher asks for UTF-8 as its
// ANSI code page, so a Unicode program's arguments and folder reach the child
// and the registry exactly.

struct Utf8Case {
    const char* name;
    std::string commandLine;  // all in UTF-8
    std::string tail;
    std::string subfolders;  // below the row's folder, the working directory
    bool deepest;            // two more, of 日 and 本, to the deepest folder Windows makes
};

void PrintTo(const Utf8Case& row, std::ostream* out)
{
    *out << row.name;
}

class Utf8Text : public PlacedLauncher, public ::testing::WithParamInterface<Utf8Case> {};

std::string Repeated(const std::string& text, size_t times)
{
    std::string repeated;
    while (times-- > 0)
        repeated += text;
    return repeated;
}

// Without the \\?\ prefix CreateDirectory takes paths of 248 characters with
// the terminator (MAX_PATH less room for an 8.3 name), fewer than a working
// folder may have.
const size_t DeepestFolder = MAX_PATH - 12 - 1;

TEST_P(Utf8Text, ReachesChildAndRegistryExactly)
{
    SKIP_UNLESS(Machine().launcherUtf8, OnlyWithUtf8Launcher);
    PlaceChild(PrimaryName);
    std::wstring directory = Wide(folder_, CP_ACP);
    std::string subfolders = GetParam().subfolders;
    if (GetParam().deepest) {
        // Sized from the row's folder, wherever the user's temporary folder is.
        SKIP_UNLESS(directory.size() + 4 < DeepestFolder,
                    "work-folder-too-deep: the work folder " + folder_ +
                        " is too deep to hold two folders below it: set LAUNCHER_TEST_WORK_FOLDER to a shorter one");
        size_t room = DeepestFolder - directory.size() - 2;  // less two backslashes
        subfolders = Repeated(u8"日", room / 2) + "\\" + Repeated(u8"本", room - room / 2);
    }
    for (size_t start = 0, end; start < subfolders.size(); start = end + 1) {
        end = std::min(subfolders.find('\\', start), subfolders.size());
        directory += L"\\" + Wide(subfolders.substr(start, end - start));
        ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr)) << "error " << GetLastError();
    }
    ASSERT_LE(directory.size(), DeepestFolder) << "deeper than Windows makes a folder";

    STEP_OR_END_ROW(StartWide(Wide(GetParam().commandLine), directory));

    EXPECT_EQ(Received()["wide command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tail);
    EXPECT_EQ(Received()["wide directory"], Utf8(directory));
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(WideValue(ExtrasKey, "Extension path"), Utf8(directory));
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, Utf8Text,
    ::testing::Values(Utf8Case{"GreekCjkAndEmoji", u8"launcher.exe Δελτα \"中文 😀\" café", u8"Δελτα \"中文 😀\" café",
                               u8"Ωμέγα 日本", false},
                      Utf8Case{"QuotedNonAsciiProgramPath", u8"\"C:\\Ωμέγα 日本\\launcher.exe\"  中文 😀",
                               u8"中文 😀", u8"😀", false},
                      // Some 500 bytes or more in UTF-8, wherever the row's folder is.
                      Utf8Case{"LongPath", "launcher.exe", "", "", true}),
    CaseName());

// Windows before 10 version 1903 ignores the UTF-8 request: there the launcher
// runs in the code page of the system's locale. These rows run in code page
// 932 (Japanese, double-byte), with a copy of the launcher whose manifest
// leaves the request out, and the suite under LC_ALL=ja_JP.UTF-8. Texts are
// given as code page 932 bytes and, for their wide forms, in UTF-8.

struct CodePage932Case {
    const char* name;
    std::string commandLine;
    std::string tail;
    std::string tailUtf8;
    std::string subfolder;  // the working directory below the test's folder, if any
    std::string subfolderUtf8;
};

void PrintTo(const CodePage932Case& row, std::ostream* out)
{
    *out << row.name;
}

class CodePage932Text : public PlacedLauncher, public ::testing::WithParamInterface<CodePage932Case> {};

TEST_P(CodePage932Text, ReachesChildAndRegistryByteForByte)
{
    SKIP_UNLESS(Machine().ansiCodePage == 932, OnlyInCodePage932);
    PlaceChild(PrimaryName);
    PlaceProgram("launcher_system_codepage.exe", "launcher.exe");
    std::string directory = folder_, directoryUtf8 = folder_;
    if (!GetParam().subfolder.empty()) {
        directory += "\\" + GetParam().subfolder;
        directoryUtf8 += "\\" + GetParam().subfolderUtf8;
        ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr)) << "error " << GetLastError();
    }

    STEP_OR_END_ROW(Start(GetParam().commandLine, false, directory));

    std::map<std::string, std::string> received = Received();
    EXPECT_EQ(received["code page"], "932");
    EXPECT_EQ(received["command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tail);
    EXPECT_EQ(received["wide command line"], "ovd-temp-pak-wx905.exe /a" + GetParam().tailUtf8);
    EXPECT_EQ(received["directory"], directory);
    EXPECT_EQ(received["wide directory"], directoryUtf8);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, directory + '\0');
    EXPECT_EQ(WideValue(ExtrasKey, "Extension path"), directoryUtf8);
}

INSTANTIATE_TEST_SUITE_P(
    CodePage932, CodePage932Text,
    ::testing::Values(
        CodePage932Case{"QuotedPathWithBlanksAndJapanese",
                        "\"C:\\\x93\xfa\x96\x7b \x8c\xea\\launcher.exe\"  \x88\xf8\x90\x94",
                        "\x88\xf8\x90\x94", u8"引数", "", ""},
        // 表 is 0x95 0x5C: its trail byte is a backslash.
        CodePage932Case{"TrailByte5CBeforeClosingQuote", "\"C:\\tools\\\x97\x5c\x92\xe8\x95\x5c\" x", "x", "x", "", ""},
        // 日 is 0x93 0xFA: its trail byte is also a lead byte.
        CodePage932Case{"TrailByteWithLeadByteValue", "\"C:\\tools\\\x93\xfa\" \x93\xfa", "\x93\xfa", u8"日", "", ""},
        CodePage932Case{"UnquotedJapanesePath", "C:\\\x93\xfa\x96\x7b\\launcher.exe \x88\xf8\x90\x94",
                        "\x88\xf8\x90\x94", u8"引数", "", ""},
        CodePage932Case{"ArgumentsGluedToClosingQuote", "\"C:\\tools\\launcher.exe\"\x93\xfa\x96\x7b\x8c\xea",
                        "\x93\xfa\x96\x7b\x8c\xea", u8"日本語", "", ""},
        // The ideographic space (0x81 0x40) is no blank: it belongs to the name.
        CodePage932Case{"IdeographicSpaceAfterName", "launcher.exe\x81\x40word rest", "rest", "rest", "", ""},
        // ソフト holds two 0x5C trail bytes.
        CodePage932Case{"JapaneseWorkingDirectory", "launcher.exe", "", "", "\x83\x5c\x83\x74\x83\x67", u8"ソフト"}),
    CaseName());

// In a Japanese locale the UTF-8 request still holds, and only it keeps a
// folder name that code page 932 cannot hold.
class CodePage932Locale : public PlacedLauncher {};

TEST_F(CodePage932Locale, Utf8RequestOverridesIt)
{
    SKIP_UNLESS(Machine().ansiCodePage == 932, OnlyInCodePage932);
    SKIP_UNLESS(Machine().launcherUtf8, OnlyWithUtf8Launcher);
    PlaceChild(PrimaryName);
    std::wstring directory = Wide(folder_, CP_ACP) + L"\\" + Wide(u8"café 日本");
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));

    for (bool systemCodePage : {false, true}) {
        SCOPED_TRACE(systemCodePage ? "manifest without the UTF-8 request" : "launcher.exe");
        if (systemCodePage)
            PlaceProgram("launcher_system_codepage.exe", "launcher.exe");
        STEP_OR_END_ROW(StartWide(L"launcher.exe", directory));
        EXPECT_EQ(ExitStatus(), 0u);
        ForgetLauncher();
        // é is not in code page 932, which makes it a plain e: only a launcher
        // running in UTF-8 records the folder that exists.
        std::string expected = Utf8(directory);
        if (systemCodePage)
            expected.replace(expected.find(u8"é"), std::string(u8"é").size(), "e");
        EXPECT_EQ(WideValue(ExtrasKey, "Extension path"), expected);
    }
}

}  // namespace
