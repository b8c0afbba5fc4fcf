// The way to a sandbox where this Windows has no wsb (before Windows 11
// 24H2): a configuration file opened with WindowsSandbox.exe, its logon
// command the inside half, and a wait for the run's marker that believes
// only what it sees of the sandbox's own processes.
#include "sandbox_runner/sandbox_host.h"

#include "windows/text.h"

namespace {

const DWORD ClosingGraceMs = 5000;  // for a marker written as the sandbox closes

// Waits for the marker, as long as a sandbox is there to write it: until
// the run's whole wait is out, until no sandbox has come up within its
// start time (its own processes, not the program this started, which may
// stay with none behind it), until one has come up but not begun the run
// within that time, or until every process of the sandbox has ended without
// it. The status it ends with, and what to say.
int AwaitMarker(const SandboxRun& run, const PROCESS_INFORMATION& started, std::wstring& say)
{
    std::wstring marker = run.results + L"\\" + MarkerName, console = run.results + L"\\" + ConsoleName;
    bool cameUp = false;
    for (ULONGLONG start = GetTickCount64(); !Exists(marker); Sleep(1000)) {
        ULONGLONG waited = GetTickCount64() - start;
        bool open = SandboxOpen(started.dwProcessId);
        bool running = open || WaitForSingleObject(started.hProcess, 0) == WAIT_TIMEOUT;
        cameUp = cameUp || open;
        std::wstring output = Exists(console) ? L" What the run printed is in " + console + L"." : L"";
        if (MsLeft(run) == 0) {
            say = L"The run in the sandbox did not finish within " + InMinutes(WaitMinutes()) + L", "
                  L"and the sandbox is still open." + output + L" LAUNCHER_SANDBOX_WAIT_MINUTES sets the wait.";
            return RunNotFinished;
        }
        if (waited > StartMinutes() * 60000ull && !cameUp) {
            say = L"No Windows Sandbox came up within " + InMinutes(StartMinutes()) + L": check "
                  L"that it starts from the Start menu (virtualization must be on in the firmware), then run this "
                  L"again.";
            return NoSandboxCameUp;
        }
        if (waited > StartMinutes() * 60000ull && open && !Exists(console)) {
            say = L"A Windows Sandbox is open, but it has not begun the kit's run within "
                  + InMinutes(StartMinutes()) + L": look at its window (an error, or a question "
                  L"such as \"Reconnect?\"), close it, then run this again. LAUNCHER_SANDBOX_START_MINUTES sets "
                  L"that time.";
            return NeverRanTheKit;
        }
        if (cameUp && !running) {
            Sleep(ClosingGraceMs);
            if (Exists(marker))
                break;
            say = L"Windows Sandbox closed before the kit's run in it ended: closed by hand, or it never ran the "
                  L"kit (it could not use the configuration, or its first-run prompt was not answered)." + output;
            return ClosedWithoutStatus;
        }
    }
    return MarkerStatus(run, say);
}

}  // namespace

int RunWithWindowsSandbox(const std::wstring& sandbox, const SandboxRun& run, std::wstring& say)
{
    std::vector<std::wstring> inside = {run.insideRunner, L"--inside", run.insideResults, Wide(run.word)};
    inside.insert(inside.end(), run.suite.begin(), run.suite.end());
    std::wstring configuration = run.results + L"\\launcher-tests.wsb";
    if (!WriteWhole(configuration, Utf8(Configuration(run, CommandLine(inside))))) {
        say = L"Cannot write " + configuration + L": " + Error(GetLastError());
        return NothingStarted;
    }
    std::wstring line = CommandLine({sandbox, configuration});
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessW(sandbox.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        say = L"Windows Sandbox did not start: " + Error(GetLastError());
        return NothingStarted;
    }
    CloseHandle(started.hThread);
    Say(L"Started Windows Sandbox with " + configuration + L"; the kit runs inside it, which takes a few "
        L"minutes. Waiting at most " + InMinutes(WaitMinutes()) + L" in all.");
    int status = AwaitMarker(run, started, say);
    CloseHandle(started.hProcess);
    return status;
}
