// The sandbox runner on the host: writes the sandbox's configuration,
// starts it, and waits for the run's status as long as a sandbox is there to
// write it.
#include "sandbox_runner.h"

#include "files.h"
#include "text.h"

#include <tlhelp32.h>

#include <cstdlib>

namespace {

// Where a sandbox shows a mapped folder without SandboxFolder: its user's desktop.
const wchar_t SandboxDesktop[] = L"C:\\Users\\WDAGUtilityAccount\\Desktop\\";
// The sandbox's own processes, by Windows version (WindowsSandboxServer.exe since 24H2).
const wchar_t* const SandboxProcesses[] = {L"WindowsSandbox.exe", L"WindowsSandboxClient.exe",
                                           L"WindowsSandboxRemoteSession.exe", L"WindowsSandboxServer.exe"};
const int SandboxMemoryMb = 4096;                 // the sandbox's default, room for Windows and the suite
const DWORD DefaultWaitMinutes = 60;
const DWORD SandboxStartMinutes = 5;              // a first start takes a minute or two
const DWORD ClosingGraceMs = 5000;                // for a marker written as the sandbox closes

// Text for an XML element: every character markup gives a meaning to, escaped.
std::wstring XmlText(const std::wstring& text)
{
    std::wstring escaped;
    for (wchar_t c : text) {
        switch (c) {
        case L'&': escaped += L"&amp;"; break;
        case L'<': escaped += L"&lt;"; break;
        case L'>': escaped += L"&gt;"; break;
        case L'"': escaped += L"&quot;"; break;
        case L'\'': escaped += L"&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Windows Sandbox lives in the 64-bit System32, which this 32-bit program
// reaches through Sysnative under WOW64.
std::wstring SandboxProgram()
{
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetSystemWindowsDirectoryW(&windows[0], MAX_PATH));
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return windows + (wow64 ? L"\\Sysnative" : L"\\System32") + L"\\WindowsSandbox.exe";
}

// A process of a sandbox runs: only one sandbox may run at a time.
bool SandboxOpen()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool open = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !open; more = Process32NextW(snapshot, &entry)) {
        for (const wchar_t* name : SandboxProcesses)
            open = open || lstrcmpiW(entry.szExeFile, name) == 0;
    }
    CloseHandle(snapshot);
    return open;
}

// A folder as a configuration names it: a drive's root with its backslash,
// as "D:" alone is the drive's current folder.
std::wstring HostFolder(const std::wstring& folder)
{
    return folder.size() == 2 && folder[1] == L':' ? folder + L"\\" : folder;
}

// Where a host folder shows in the sandbox, with SandboxFolder or without:
// on its user's desktop, under the host folder's name (a drive's root under
// its letter).
std::wstring InSandbox(const std::wstring& host)
{
    size_t slash = host.find_last_of(L'\\', host.size() - 2);
    return SandboxDesktop + (slash == std::wstring::npos ? host.substr(0, 1) : host.substr(slash + 1));
}

// A new folder of the run's own in the parent given: empty where the parent takes none.
std::wstring NewFolder(const std::wstring& parent, const std::wstring& prefix)
{
    std::wstring base = parent + L"\\" + prefix + std::to_wstring(GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring folder = attempt == 0 ? base : base + L"-" + std::to_wstring(attempt);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return L"";
}

std::wstring TemporaryFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    folder.resize(GetTempPathW(MAX_PATH + 1, &folder[0]));
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

std::wstring Configuration(const std::wstring& kit, const std::wstring& results, const std::wstring& logonCommand)
{
    auto mapped = [](const std::wstring& host, bool readOnly) {
        return L"    <MappedFolder>\r\n      <HostFolder>" + XmlText(host) + L"</HostFolder>\r\n      <SandboxFolder>"
            + XmlText(InSandbox(host)) + L"</SandboxFolder>\r\n      <ReadOnly>" + (readOnly ? L"true" : L"false")
            + L"</ReadOnly>\r\n    </MappedFolder>\r\n";
    };
    return L"<Configuration>\r\n"
           L"  <Networking>Disable</Networking>\r\n"
           L"  <VGpu>Disable</VGpu>\r\n"
           L"  <ClipboardRedirection>Disable</ClipboardRedirection>\r\n"
           L"  <PrinterRedirection>Disable</PrinterRedirection>\r\n"
           L"  <AudioInput>Disable</AudioInput>\r\n"
           L"  <VideoInput>Disable</VideoInput>\r\n"
           L"  <MemoryInMB>" + std::to_wstring(SandboxMemoryMb) + L"</MemoryInMB>\r\n"
           L"  <MappedFolders>\r\n" + mapped(kit, true) + mapped(results, false)
        + L"  </MappedFolders>\r\n"
          L"  <LogonCommand>\r\n    <Command>" + XmlText(logonCommand) + L"</Command>\r\n  </LogonCommand>\r\n"
          L"</Configuration>\r\n";
}

DWORD WaitMinutes()
{
    const char* set = std::getenv("LAUNCHER_SANDBOX_WAIT_MINUTES");
    unsigned long minutes = set != nullptr ? std::strtoul(set, nullptr, 10) : 0;
    return minutes > 0 ? static_cast<DWORD>(minutes) : DefaultWaitMinutes;
}

// The suite's closing lines, one per group and the total, and what the run
// in the sandbox said of itself.
void SaySummary(const std::wstring& console)
{
    std::string output = ReadWhole(console);
    for (size_t start = 0, end; start < output.size(); start = end + 1) {
        end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        bool summary = line.find(" passed, ") != std::string::npos && line.find(" failed, ") != std::string::npos
                       && line.find(" skipped") != std::string::npos;
        if (summary || line.rfind("Elevated: ", 0) == 0 || line.rfind("Fails the run: ", 0) == 0)
            Say(std::wstring(line.begin(), line.end()));
    }
}

// The status a marker holds: digits and a line end, nothing else.
int MarkerStatus(const std::string& text)
{
    std::string digits = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0
                             ? text.substr(0, text.size() - 2)
                             : text;
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        return StatusUnreadable;
    return std::atoi(digits.c_str());
}

// Waits for the marker, as long as a sandbox is there to write it: until
// the wait runs out, until no sandbox has come up within its start time, or
// until every process of the sandbox has ended without it. The status it
// ends with, and what to say.
int AwaitMarker(HANDLE sandbox, const std::wstring& marker, const std::wstring& console, std::wstring& say)
{
    DWORD minutes = WaitMinutes();
    bool cameUp = false;
    for (ULONGLONG start = GetTickCount64(); !Exists(marker); Sleep(1000)) {
        ULONGLONG waited = GetTickCount64() - start;
        bool running = WaitForSingleObject(sandbox, 0) == WAIT_TIMEOUT || SandboxOpen();
        cameUp = cameUp || running;
        std::wstring output = Exists(console) ? L" What the run printed is in " + console + L"." : L"";
        if (waited > minutes * 60000ull) {
            say = L"The run in the sandbox did not finish within " + std::to_wstring(minutes) + L" minutes, and the "
                  L"sandbox is still open." + output + L" LAUNCHER_SANDBOX_WAIT_MINUTES sets the wait.";
            return RunNotFinished;
        }
        if (!cameUp && waited > SandboxStartMinutes * 60000ull) {
            say = L"No Windows Sandbox came up within " + std::to_wstring(SandboxStartMinutes) + L" minutes: check "
                  L"that it starts from the Start menu (virtualization must be on in the firmware), then run this "
                  L"again.";
            return NoSandboxCameUp;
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
    int status = MarkerStatus(ReadWhole(marker));
    if (status == StatusUnreadable)
        say = L"The run's status in " + marker + L" cannot be read: taken as a failure.";
    return status;
}

}  // namespace

int OnTheHost(const std::vector<std::wstring>& arguments)
{
    std::wstring sandbox = SandboxProgram();
    if (!Exists(sandbox)) {
        Say(L"Windows Sandbox is not on this machine. Windows 10 version 1903 and later and Windows 11, in the "
            L"Pro, Enterprise and Education editions, have it (on ARM64, Windows 11 version 22H2 and later), with "
            L"virtualization turned on in the firmware: enable the optional feature Containers-DisposableClientVM "
            L"from an elevated prompt with "
            L"\"DISM /Online /Enable-Feature /FeatureName:Containers-DisposableClientVM /All\", restart, and "
            L"run this again.");
        return NoSandboxHere;
    }
    if (SandboxOpen()) {
        Say(L"A Windows Sandbox is open already, and only one may run at a time: close it and run this again.");
        return AnotherSandboxOpen;
    }
    std::wstring kit = HostFolder(ThisProgramsFolder());
    // Beside the kit's folder, never in it: no host folder is mapped twice.
    size_t slash = kit.find_last_of(L'\\', kit.size() - 2);
    std::wstring run = kit.back() == L'\\' ? L"" : NewFolder(kit.substr(0, slash), L"launcher-sandbox-results-");
    if (run.empty())
        run = NewFolder(TemporaryFolder(), L"launcher-sandbox-results-");
    if (run.empty()) {
        Say(L"Neither the kit's folder's parent nor TEMP takes a new folder for the results: " + Error(GetLastError()));
        return NothingStarted;
    }
    std::vector<std::wstring> inside = {InSandbox(kit) + L"\\sandbox_runner.exe", L"--inside", InSandbox(run)};
    inside.insert(inside.end(), arguments.begin(), arguments.end());
    std::wstring configuration = run + L"\\launcher-tests.wsb";
    if (!WriteWhole(configuration, Utf8(Configuration(kit, run, CommandLine(inside))))) {
        Say(L"Cannot write " + configuration + L": " + Error(GetLastError()));
        return NothingStarted;
    }
    std::wstring line = CommandLine({sandbox, configuration});
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessW(sandbox.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        Say(L"Windows Sandbox did not start: " + Error(GetLastError()));
        return NothingStarted;
    }
    CloseHandle(started.hThread);
    Say(L"Started Windows Sandbox with " + configuration + L"; the kit runs inside it, which takes a few "
        L"minutes. Waiting at most " + std::to_wstring(WaitMinutes()) + L" minutes.");
    std::wstring console = run + L"\\" + ConsoleName, say;
    int status = AwaitMarker(started.hProcess, run + L"\\" + MarkerName, console, say);
    CloseHandle(started.hProcess);
    if (!say.empty()) {
        Say(say);
        return status;
    }
    SaySummary(console);
    Say(L"Results (" + std::wstring(ConsoleName) + L", launcher-tests.xml): " + run);
    return status;
}
