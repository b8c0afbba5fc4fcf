#include "this_machine.h"

#include <cstdlib>
#include <cstring>

const char OnlyUnderWineVersions[] =
    "Wine's per-program Windows versions exist only under Wine; on Windows the row of this machine's own family runs";
const char OnlyUnderWineOverrides[] =
    "the planted library is one Wine's USER32 maps, staged with Wine's library overrides";
const char OnlyOn64BitWindows[] = "needs 64-bit Windows, where the launcher runs under WOW64";
const char OnlyElevated[] = "writes below the Windows folder or Program Files: run the kit from an elevated prompt";
const char OnlyWithUtf8Launcher[] =
    "the launcher's ANSI code page is UTF-8 only on Windows 10 version 1903 and later";
const char OnlyInCodePage932[] = "needs the system's ANSI code page to be 932 (Japanese)";
const char OnlyInCodePage1252[] = "its bytes above 0x7F are text in code page 1252, the system's ANSI code page here is not";

static bool RunsUnderWine()
{
    const char* asWindows = std::getenv("LAUNCHER_TEST_AS_WINDOWS");
    if (asWindows != nullptr && std::strcmp(asWindows, "1") == 0)
        return false;
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

static bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

static bool Elevated()
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)
                    && elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

// The true version: GetVersionEx answers a program without a manifest as Windows 8.
static DWORD WindowsBuild()
{
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0)
        return 0;
    return version.dwMajorVersion >= 10 ? version.dwBuildNumber : 0;
}

const ThisMachine& Machine()
{
    static const ThisMachine machine = [] {
        ThisMachine found;
        found.wine = RunsUnderWine();
        found.sixtyFourBit = RunsUnderWow64();
        found.elevated = Elevated();
        // Windows 10 version 1903 is build 18362; Wine honours the request whatever version it reports.
        found.launcherUtf8 = found.wine || WindowsBuild() >= 18362;
        found.ansiCodePage = GetACP();
        return found;
    }();
    return machine;
}

// A Wine run is told which kind of prefix it was meant for, so one that came
// up of the other kind fails instead of passing for it.
TEST(ThisMachine, IsTheKindOfPrefixAWineRunWasMeantFor)
{
    const char* meantFor = std::getenv("LAUNCHER_TEST_PREFIX");
    SKIP_UNLESS(Machine().wine && meantFor != nullptr, "only a Wine run is told which kind of prefix it was meant for");
    EXPECT_EQ(Machine().sixtyFourBit ? "win64" : "win32", std::string(meantFor))
        << "this Wine prefix is not of the kind the run was meant for";
}
