// The sandbox runner on the host, before the start: refuses an elevated
// run, what a sandbox cannot be given and a sandbox open already, makes the
// results folder and the sandbox's configuration, then hands over to one of
// the two ways to a sandbox, with one deadline for the whole wait, and says
// what the run in it said of itself.
#include "sandbox_runner/sandbox_host.h"

#include "windows/files.h"
#include "windows/processes.h"
#include "windows/text.h"

#include "windows/registry.h"

#include <ntsecapi.h>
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
const DWORD DefaultStartMinutes = 10;             // a first start takes a minute or two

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

// Windows Sandbox and wsb live in the 64-bit System32, which this 32-bit
// program reaches through Sysnative under WOW64: never a folder another
// program may write, as the user's PATH may name.
std::wstring NativeSystemProgram(const wchar_t* name)
{
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetSystemWindowsDirectoryW(&windows[0], MAX_PATH));
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return windows + (wow64 ? L"\\Sysnative\\" : L"\\System32\\") + name;
}

int SayAnotherSandboxOpen()
{
    Say(L"A Windows Sandbox is open already, and only one may run at a time: close it and run this again.");
    return AnotherSandboxOpen;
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

// A new folder of the run's own in the parent given, which only this user,
// SYSTEM and Administrators may use, whatever the parent lets others do:
// no other user can swap the configuration or forge the marker there.
// Empty where the parent takes none.
std::wstring NewFolder(const std::wstring& parent, const std::wstring& prefix)
{
    std::string user = CurrentUserSid();
    if (user.empty())
        return L"";
    return MakeOwnFolder(parent + L"\\" + prefix + std::to_wstring(GetCurrentProcessId()),
                         L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + Wide(user) + L")");
}

// The word the run's marker must hold, which only the run is given: 128 random bits in hex.
std::string NewWord()
{
    BYTE bytes[16] = {};
    RtlGenRandom(bytes, sizeof bytes);
    return Utf8(Hex(bytes, sizeof bytes));
}

std::wstring TemporaryFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    folder.resize(GetTempPathW(MAX_PATH + 1, &folder[0]));
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

// The suite's closing lines, one per group, the total and whether the run
// was whole, and what the run in the sandbox said of itself.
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
        if (summary || line.rfind("Elevated: ", 0) == 0 || line.rfind("Smart App Control: ", 0) == 0
            || line.rfind("Fails the run: ", 0) == 0 || line.rfind("Not a whole run: ", 0) == 0
            || line.rfind("No row ran: ", 0) == 0 || line.rfind("Not used: ", 0) == 0
            || line.rfind("No pass: ", 0) == 0)
            Say(std::wstring(line.begin(), line.end()));
    }
}

// Minutes from the environment where set there, else the default.
DWORD Minutes(const char* variable, DWORD otherwise)
{
    const char* set = std::getenv(variable);
    unsigned long minutes = set != nullptr ? std::strtoul(set, nullptr, 10) : 0;
    return minutes > 0 ? static_cast<DWORD>(minutes) : otherwise;
}

// Why a sandbox cannot be given this folder, with the way on; empty where it can.
std::wstring FolderRefused(const std::wstring& folder)
{
    const wchar_t* copy = L": copy the kit's folder to a folder on a drive of this machine whose path holds no %, "
                          L"and run run-in-sandbox.cmd there.";
    bool onADrive = folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\';
    if (!onADrive)  // a UNC path, \\server\share
        return folder + L" is a network path, and Windows Sandbox maps no folder from the network" + copy;
    if (GetDriveTypeW(folder.substr(0, 3).c_str()) == DRIVE_REMOTE)
        return folder + L" is on a network drive, and Windows Sandbox maps no folder from the network" + copy;
    if (folder.find(L'%') != std::wstring::npos)
        return folder + L" holds a %, which the sandbox reads as the start of an environment variable's name"
               + copy;
    return L"";
}

// What group policy forbids that the run needs: a folder mapped, and the
// results folder written; empty where it forbids neither.
std::wstring PolicyRefuses()
{
    const struct {
        const wchar_t* value;
        const wchar_t* needed;
    } policies[] = {{L"AllowMappedFolders", L"the kit's folder mapped into the sandbox"},
                    {L"AllowWriteToMappedFolders", L"the results folder written from the sandbox"}};
    HKEY key = nullptr;
    // In the 64-bit view, where a 64-bit Windows keeps it for the sandbox.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Microsoft\\Windows\\Sandbox", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return L"";
    std::wstring refused;
    for (const auto& policy : policies) {
        DWORD allowed = 1, size = sizeof allowed, type = 0;
        if (refused.empty()
            && RegQueryValueExW(key, policy.value, nullptr, &type, reinterpret_cast<BYTE*>(&allowed), &size) == ERROR_SUCCESS
            && type == REG_DWORD && allowed == 0)
            refused = std::wstring(L"Group policy forbids it (") + policy.value
                      + L" is 0 in HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Windows\\Sandbox), and the run needs "
                      + policy.needed + L": ask whoever manages this machine to allow it, or run the kit with "
                        L"run-tests.cmd instead.";
    }
    RegCloseKey(key);
    return refused;
}

}  // namespace

bool SandboxOpen(DWORD except)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool open = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !open; more = Process32NextW(snapshot, &entry)) {
        for (const wchar_t* name : SandboxProcesses)
            open = open || (lstrcmpiW(entry.szExeFile, name) == 0 && entry.th32ProcessID != except);
    }
    CloseHandle(snapshot);
    return open;
}

std::wstring Configuration(const SandboxRun& run, const std::wstring& logonCommand)
{
    auto mapped = [](const std::wstring& host, bool readOnly) {
        return L"    <MappedFolder>\r\n      <HostFolder>" + XmlText(host) + L"</HostFolder>\r\n      <SandboxFolder>"
            + XmlText(InSandbox(host)) + L"</SandboxFolder>\r\n      <ReadOnly>" + (readOnly ? L"true" : L"false")
            + L"</ReadOnly>\r\n    </MappedFolder>\r\n";
    };
    std::wstring logon = logonCommand.empty() ? L""
                                              : L"  <LogonCommand>\r\n    <Command>" + XmlText(logonCommand)
                                                    + L"</Command>\r\n  </LogonCommand>\r\n";
    return L"<Configuration>\r\n"
           L"  <Networking>Disable</Networking>\r\n"
           L"  <VGpu>Disable</VGpu>\r\n"
           L"  <ClipboardRedirection>Disable</ClipboardRedirection>\r\n"
           L"  <PrinterRedirection>Disable</PrinterRedirection>\r\n"
           L"  <AudioInput>Disable</AudioInput>\r\n"
           L"  <VideoInput>Disable</VideoInput>\r\n"
           L"  <MemoryInMB>" + std::to_wstring(SandboxMemoryMb) + L"</MemoryInMB>\r\n"
           L"  <MappedFolders>\r\n" + mapped(run.kit, true) + mapped(run.results, false)
        + L"  </MappedFolders>\r\n" + logon + L"</Configuration>\r\n";
}

DWORD WaitMinutes()
{
    return Minutes("LAUNCHER_SANDBOX_WAIT_MINUTES", DefaultWaitMinutes);
}

DWORD StartMinutes()
{
    return Minutes("LAUNCHER_SANDBOX_START_MINUTES", DefaultStartMinutes);
}

std::wstring InMinutes(DWORD minutes)
{
    return std::to_wstring(minutes) + (minutes == 1 ? L" minute" : L" minutes");
}

int MarkerStatus(const SandboxRun& run, std::wstring& say)
{
    std::wstring marker = run.results + L"\\" + MarkerName;
    std::string text = ReadWhole(marker);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    std::string digits = text.substr(0, text.find(' ')),
                word = digits.size() < text.size() ? text.substr(digits.size() + 1) : "";
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) {
        say = L"The run's status in " + marker + L" cannot be read: taken as a failure.";
        return StatusUnreadable;
    }
    if (word != run.word) {
        say = L"The marker " + marker + L" says " + Wide(digits) + L" without the word this run gave the run in the "
              L"sandbox: another program may have written it, so it is no pass. Run this again.";
        return NotTheRunsWord;
    }
    return std::atoi(digits.c_str());
}

DWORD MsLeft(const SandboxRun& run)
{
    ULONGLONG now = GetTickCount64();
    return now < run.deadline ? static_cast<DWORD>(run.deadline - now) : 0;
}

int OnTheHost(const std::vector<std::wstring>& arguments)
{
    SandboxRun run;
    run.deadline = GetTickCount64() + WaitMinutes() * 60000ull;
    // Elevated, the results and the configuration would lie where any program
    // of the user's may write, to be read or run as an administrator's.
    bool elevated = false;
    if (!ReadElevation(elevated)) {
        Say(L"Whether this prompt is elevated cannot be read (" + Error(GetLastError()) + L"), and an elevated run "
            L"would leave the results and the configuration where any program of the user's may write: run "
            L"run-in-sandbox.cmd from a prompt that is not elevated. Nothing was started.");
        return RefusedElevated;
    }
    if (elevated) {
        Say(L"Windows Sandbox needs no elevation, and the run inside it is elevated whatever this prompt is: run "
            L"run-in-sandbox.cmd from a prompt that is not elevated. Nothing was started.");
        return RefusedElevated;
    }
    std::wstring sandbox = NativeSystemProgram(L"WindowsSandbox.exe");
    std::wstring wsb = SandboxCommandLine(NativeSystemProgram(L"wsb.exe"), run);
    if (wsb.empty() && !Exists(sandbox)) {
        Say(L"Windows Sandbox is not on this machine. Windows 10 version 1903 and later and Windows 11, in the "
            L"Pro, Enterprise and Education editions, have it (on ARM64, Windows 11 version 22H2 and later), with "
            L"virtualization turned on in the firmware: enable the optional feature Containers-DisposableClientVM "
            L"from an elevated prompt with "
            L"\"DISM /Online /Enable-Feature /FeatureName:Containers-DisposableClientVM /All\", restart, and "
            L"run this again.");
        return NoSandboxHere;
    }
    if (wsb.empty() && SandboxOpen())
        return SayAnotherSandboxOpen();
    run.kit = HostFolder(ThisProgramsFolder());
    std::wstring refused = FolderRefused(run.kit);
    if (refused.empty())
        refused = PolicyRefuses();
    if (!refused.empty()) {
        Say(refused + L" Nothing was started.");
        return FoldersRefused;
    }
    // Beside the kit's folder, never in it: no host folder is mapped twice.
    size_t slash = run.kit.find_last_of(L'\\', run.kit.size() - 2);
    run.results = run.kit.back() == L'\\' ? L"" : NewFolder(run.kit.substr(0, slash), L"launcher-sandbox-results-");
    if (run.results.empty())
        run.results = NewFolder(TemporaryFolder(), L"launcher-sandbox-results-");
    if (run.results.empty()) {
        Say(L"Neither the kit's folder's parent nor TEMP takes a new folder for the results: " + Error(GetLastError()));
        return NothingStarted;
    }
    refused = FolderRefused(run.results);
    if (!refused.empty()) {
        RemoveDirectoryW(run.results.c_str());
        Say(refused + L" Nothing was started.");
        return FoldersRefused;
    }
    run.insideResults = InSandbox(run.results);
    run.insideRunner = InSandbox(run.kit) + L"\\sandbox_runner.exe";
    run.suite = arguments;
    run.word = NewWord();
    std::wstring say;
    // With wsb, only wsb: on 24H2 the sandbox's processes hand over and
    // stay, so only wsb can say what runs.
    int status = wsb.empty() ? RunWithWindowsSandbox(sandbox, run, say) : RunWithWsb(wsb, run, say);
    RemoveDirectoryW(run.results.c_str());  // where the run never began, and left it empty
    // What the run said of itself, wherever it got to.
    std::wstring console = run.results + L"\\" + ConsoleName;
    if (Exists(console))
        SaySummary(console);
    if (!say.empty())
        Say(say);
    if (Exists(console))
        Say(L"Results (" + std::wstring(ConsoleName) + L", launcher-tests.xml): " + run.results);
    return status;
}
