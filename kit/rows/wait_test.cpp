// Waiting: the mode follows the platform family after a primary start, and a
// failed polled wait ends the run without a box.
#include "fixture/placed_launcher.h"

#include <tlhelp32.h>

namespace {

// Whether the process has USER32.dll mapped.
bool MapsUser32(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof module;
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &module); more && !found; more = Module32NextW(snapshot, &module))
        found = lstrcmpiW(module.szModule, L"user32.dll") == 0;
    CloseHandle(snapshot);
    return found;
}

const char User32MappedByAnother[] =
    "user32-mapped: "
    "USER32.dll is mapped into the launcher, which does not map it on this path: a module loaded into every "
    "process (a security product's, or a compatibility shim) may give it a message queue it never asked for";

struct FamilyCase {
    const char* name;
    std::string wineVersion;  // Wine's per-program Windows version; none is an NT version
    bool polled;
};

void PrintTo(const FamilyCase& row, std::ostream* out)
{
    *out << row.name;
}

class WaitMode : public PlacedLauncher, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(WaitMode, IdlePriorityWhileTheChildRunsThenRestored)
{
    SKIP_UNLESS(GetParam().wineVersion.empty() || Machine().wine, OnlyUnderWineVersions);
    PlaceChild(PrimaryName);
    SetLauncherWindowsVersion(GetParam().wineVersion);

    STEP_OR_END_ROW(Start("launcher.exe", true));
    // Handed on to its child: the launcher ran under it too.
    EXPECT_EQ(Received()["compatibility layer"], "") << "the launcher ran under a compatibility layer (__COMPAT_LAYER), "
                                                      "which changes the version Windows tells it, and so its wait";

    ASSERT_TRUE(Eventually([this] { return LauncherClass() == IDLE_PRIORITY_CLASS; }))
        << "class stayed 0x" << std::hex << LauncherClass();
    if (GetParam().polled) {
        EXPECT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
        SleepPastTheNextPolls();
    } else {
        // A blocking wait never services, or even makes, a message queue;
        // the launcher maps no USER32 on this path, so a USER32 there was
        // put there by another program, which may make one for it.
        SKIP_UNLESS(!MapsUser32(launcher_.dwProcessId), User32MappedByAnother);
        for (int attempt = 0; attempt < 6; ++attempt, Sleep(250))
            EXPECT_FALSE(LauncherTakesThreadMessages());
    }
    EXPECT_TRUE(Running());
    EXPECT_EQ(LauncherClass(), static_cast<DWORD>(IDLE_PRIORITY_CLASS));

    Release();
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(LauncherClass(), StartClass);
}

INSTANTIATE_TEST_SUITE_P(Families, WaitMode,
                         ::testing::Values(FamilyCase{"NtFamily", "", false},
                                           FamilyCase{"Nt40", "nt40", false},
                                           FamilyCase{"SixteenBitHost", "win31", false},
                                           FamilyCase{"Windows95", "win95", true},
                                           FamilyCase{"Windows98", "win98", true},
                                           FamilyCase{"WindowsMe", "winme", true}),
                         CaseName());

// Closes the launcher's own handle to its child from outside, so its next wait fails.
bool CloseLauncherHandleTo(HANDLE launcher, DWORD childId)
{
    for (UINT_PTR value = 4; value < 0x10000; value += 4) {
        HANDLE copy;
        if (!DuplicateHandle(launcher, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        bool isChild = GetProcessId(copy) == childId;
        CloseHandle(copy);
        if (!isChild)
            continue;
        // Wine closes a source handle only when the copy has somewhere to go.
        bool closed = DuplicateHandle(launcher, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0,
                                      FALSE, DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS);
        if (closed)
            CloseHandle(copy);
        return closed;
    }
    return false;
}

// After the fallback name the wait is polled on every Windows.
TEST_F(PlacedLauncher, FailedPolledWaitEndsWithStatus2AndNoBox)
{
    PlaceChild(FallbackName);

    STEP_OR_END_ROW(Start("launcher.exe", true));
    DWORD childId = std::stoul(Received()["pid"]);
    ASSERT_TRUE(Eventually([this] { return LauncherTakesThreadMessages(); }));
    ASSERT_TRUE(CloseLauncherHandleTo(launcher_.hProcess, childId));

    std::vector<ErrorBox> boxes = BoxesBeforeTheLauncherEnds();
    ASSERT_TRUE(boxes.empty()) << "an error box appeared: \"" << boxes[0].text << "\"";
    EXPECT_EQ(ExitStatus(), 2u);
    EXPECT_EQ(LauncherClass(), StartClass);
}

}  // namespace
