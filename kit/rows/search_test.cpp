// How the suite decides that the launcher could reach a program it did not
// place: the folders Windows searches, in order, and the rule over both child
// names. Plain tables, no program is started.
#include "fixture/placed_launcher.h"

namespace {

// The base that the cases vary. The drives differ on purpose, so an expected folder shows which
// place it was derived from.
const SearchPlaces Places = {L"C:\\kit\\row", L"D:\\work\\here", true, L"C:\\Windows\\SysWOW64", L"C:\\Windows", L""};

struct SearchCase {
    const char* name;
    SearchPlaces places;
    // The expected result in search order; a right set of folders in the wrong order fails.
    std::vector<std::wstring> folders;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const SearchCase& row, std::ostream* out)
{
    *out << row.name;
}

// Works on a copy of the base, so the cases stay independent; only the working folder switch and
// the path differ between them.
SearchPlaces With(bool searchesWorkingFolder, const std::wstring& path)
{
    SearchPlaces places = Places;
    places.searchesWorkingFolder = searchesWorkingFolder;
    places.path = path;
    return places;
}

// The middle folder has no entry in the base: SearchFolders has to derive it from the Windows
// folder and put it between the other two.
const std::vector<std::wstring> SystemFolders = {L"C:\\Windows\\SysWOW64", L"C:\\Windows\\System", L"C:\\Windows"};

// Takes the first list by value and appends to that copy, so SystemFolders can be reused by every
// case, and calls can be nested to put path entries last.
std::vector<std::wstring> Then(std::vector<std::wstring> first, const std::vector<std::wstring>& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

class SearchOrder : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchOrder, IsWindowsOwn)
{
    EXPECT_EQ(SearchFolders(GetParam().places), GetParam().folders);
}

// In the quoted case four separators yield only two folders: the quotes and the closing backslash
// go, and empty entries are dropped, not read as the working folder. In the relative case "bin"
// becomes "D:\work\here\bin", "\rooted" takes only the drive and becomes "D:\rooted", and the
// share stays as it is. Relative entries resolve against the working folder even though the search
// itself skips that folder.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchOrder,
    ::testing::Values(
        SearchCase{"ProgramFolderThenWorkingFolderThenSystem", With(true, L""),
                   Then({L"C:\\kit\\row", L"D:\\work\\here"}, SystemFolders)},
        SearchCase{"NoWorkingFolderWhereWindowsSkipsIt", With(false, L""), Then({L"C:\\kit\\row"}, SystemFolders)},
        SearchCase{"PathLastInItsOrder", With(false, L"E:\\tools;F:\\more"),
                   Then(Then({L"C:\\kit\\row"}, SystemFolders), {L"E:\\tools", L"F:\\more"})},
        SearchCase{"PathQuotesEmptyEntriesAndTrailingBackslashes", With(false, L"\"E:\\a b\\\";;F:\\c\\;"),
                   Then(Then({L"C:\\kit\\row"}, SystemFolders), {L"E:\\a b", L"F:\\c"})},
        SearchCase{"RelativePathEntriesFromTheWorkingFolder", With(false, L"bin;.\\tools;\\rooted;\\\\server\\share"),
                   Then(Then({L"C:\\kit\\row"}, SystemFolders),
                        {L"D:\\work\\here\\bin", L"D:\\work\\here\\.\\tools", L"D:\\rooted", L"\\\\server\\share"})},
        SearchCase{"PathOutsideAnyCodePage", With(false, L"C:\\\u03a9\u03bc\u03ad\u03b3\u03b1\\\u5de5\u5177"),
                   Then(Then({L"C:\\kit\\row"}, SystemFolders), {L"C:\\\u03a9\u03bc\u03ad\u03b3\u03b1\\\u5de5\u5177"})}),
    CaseName());

struct StrangerCase {
    const char* name;
    // The full path the search found for each name, or an empty string where it found none.
    std::vector<std::wstring> foundPerName;  // first name, second name
    // Empty when no stranger can be reached, otherwise the whole message, compared word for word.
    std::string reason;
};

void PrintTo(const StrangerCase& row, std::ostream* out)
{
    *out << row.name;
}

// Full paths, because the file name alone cannot tell a placed child from a stranger of the same
// name in another folder.
const std::vector<std::wstring> Placed = {L"C:\\row\\ovd-temp-pak-wx905.exe", L"C:\\row\\pakwx905.EXE"};
const char Installed[] =
    "stranger: "
    "the launcher could start C:\\Program Files\\Torb\\pakwx905.EXE, a program the suite did not place";

class StrangerRule : public ::testing::TestWithParam<StrangerCase> {};

// Each case passes what was found for both names along with the same placed list. A name that was
// not found is no stranger, and letter case does not matter, as in Windows paths.
TEST_P(StrangerRule, CoversBothNames)
{
    EXPECT_EQ(StrangerReached(GetParam().foundPerName, Placed), GetParam().reason);
}

// The two stranger cases swap which name is foreign: the reason must quote the foreign path, and a
// placed first name must not end the check early.
INSTANTIATE_TEST_SUITE_P(
    Names, StrangerRule,
    ::testing::Values(
        StrangerCase{"BothPlaced", {L"C:\\row\\ovd-temp-pak-wx905.exe", L"C:\\row\\pakwx905.EXE"}, ""},
        StrangerCase{"PlacedInAnotherCase", {L"c:\\ROW\\OVD-TEMP-PAK-WX905.EXE", L""}, ""},
        StrangerCase{"NeitherFound", {L"", L""}, ""},
        StrangerCase{"OnlySecondNamePlaced", {L"", L"C:\\row\\pakwx905.EXE"}, ""},
        StrangerCase{"FirstNameAStranger",
                     {L"C:\\Windows\\SysWOW64\\ovd-temp-pak-wx905.exe", L"C:\\row\\pakwx905.EXE"},
                     "stranger: the launcher could start C:\\Windows\\SysWOW64\\ovd-temp-pak-wx905.exe, a program the "
                     "suite did not place"},
        // Windows may refuse the placed first name; the launcher then reaches the second.
        StrangerCase{"SecondNameAStrangerBehindAPlacedFirst",
                     {L"C:\\row\\ovd-temp-pak-wx905.exe", L"C:\\Program Files\\Torb\\pakwx905.EXE"},
                     Installed}),
    CaseName());

}  // namespace
