// A stranger's DLL beside the launcher, as in a Downloads folder or on a USB
// stick, named after a library USER32 maps: it is never mapped into the
// launcher, whether the launcher shows a box or polls its queue. Wine 8's
// USER32 maps version.dll, Wine 10's zlib1.dll: the plant is placed under
// both names. Windows would find the stranger's copy first; Wine prefers its
// own builtin one, so it is told to prefer a native copy of these
// libraries, for the launcher and for the child. The child does not narrow
// its search, so its mark shows that the plant would be taken by any
// program that does not.
#include "fixture/launcher_key.h"

#include <cstring>

namespace {

const char* const PlantedNames[] = {"version.dll", "zlib1.dll"};
const char PlantedMark[] = "planted-library-mapped.txt";

class PlantedLibrary : public PlacedLauncher {
protected:
    void SetUp() override
    {
        PlacedLauncher::SetUp();
        SKIP_UNLESS(Machine().plantedLibrary, OnlyWithThePlantedLibrary);
    }

    // The plant beside the launcher and the child of this name.
    void PlantBeside(const char* childName)
    {
        PlaceChild(childName);
        for (const char* planted : PlantedNames) {
            PlaceProgram("planted_library.dll", planted);
            std::string library(planted, std::strlen(planted) - 4);
            for (const char* program : {"launcher.exe", childName})
                SetWineSetting(program, "DllOverrides", library.c_str(), "native,builtin");
        }
    }

    // The programs that mapped the plant, by file name, one a line, each once.
    std::string MappedBy()
    {
        std::ifstream mark(folder_ + "\\" + PlantedMark);
        std::string programs, path;
        while (std::getline(mark, path)) {
            if (!path.empty() && path.back() == '\r')
                path.pop_back();
            std::string program = path.substr(path.rfind('\\') + 1) + "\n";
            if (("\n" + programs).find("\n" + program) == std::string::npos)
                programs += program;
        }
        return programs;
    }

    // Waits for the child's end and the launcher's, then reads the mark.
    void ExpectOnlyTheChildMappedIt(const char* childName)
    {
        Release();
        EXPECT_EQ(ExitStatus(), 0u);
        EXPECT_EQ(MappedBy(), std::string(childName) + "\n") << "the launcher mapped the planted library";
    }
};

TEST_F(PlantedLibrary, NotMappedWhenThePolledWaitAfterTheFallbackNameMapsUser32)
{
    PlantBeside(FallbackName);

    STEP_OR_END_ROW(Start("launcher.exe -p", true));

    EXPECT_EQ(Received()["command line"], "pakwx905.EXE /a-p");
    EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); })) << "no polled wait";
    EXPECT_TRUE(Running());
    ExpectOnlyTheChildMappedIt(FallbackName);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
}

TEST_F(PlantedLibrary, NotMappedWhenTheWindows98WaitPollsItsQueue)
{
    PlantBeside(PrimaryName);
    SetLauncherWindowsVersion("win98");

    STEP_OR_END_ROW(Start("launcher.exe -p", true));

    EXPECT_EQ(Received()["command line"], "ovd-temp-pak-wx905.exe /a-p");
    EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); })) << "no polled wait";
    EXPECT_TRUE(Eventually([this] { return LauncherClass() == IDLE_PRIORITY_CLASS; }));
    ExpectOnlyTheChildMappedIt(PrimaryName);
    EXPECT_EQ(LauncherClass(), StartClass);
    EXPECT_EQ(ReadValue(ExtrasKey, "Extension path").bytes, folder_ + '\0');
}

TEST_F(PlantedLibrary, NotMappedWhenTheRegistryBoxIsShown)
{
    PlantBeside(PrimaryName);
    STEP_OR_END_ROW(CreateExtrasKey("EXTRAS LOCATION", true));

    STEP_OR_END_ROW(Start("launcher.exe -p", true));

    ASSERT_NO_FATAL_FAILURE(DismissTheOneBox("Failure createing registry key.\n\n"));
    EXPECT_EQ(Received()["command line"], "ovd-temp-pak-wx905.exe /a-p");
    ExpectOnlyTheChildMappedIt(PrimaryName);
}

// The suite's own search: a library it loads by name, or one that a library
// it loads needs, never comes from the kit's folder, which is wherever the
// user unzipped the kit. Staged there as a library that only this row names.
TEST(SuiteLibrarySearch, TakesNoLibraryFromTheKitsFolder)
{
    SKIP_UNLESS(Machine().plantedLibrary, OnlyWithALibraryBesideTheSuite);

    HMODULE planted = LoadLibraryA("planted_library.dll");

    if (planted != nullptr)
        FreeLibrary(planted);
    EXPECT_EQ(planted, nullptr) << "the suite loaded planted_library.dll from the kit's folder by its bare name: its "
                                   "library search is not narrowed to System32";
}

}  // namespace
