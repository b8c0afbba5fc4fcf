// Runs the test kit in Windows Sandbox, a clean copy of this Windows that is
// thrown away when it closes, for run-in-sandbox.cmd:
//   sandbox_runner.exe [ARGUMENT...]
//       on the host: writes a configuration that maps only the kit's folder
//       (read-only) and a new results folder beside it (writable) and turns
//       networking, the virtual GPU, the clipboard, printers, audio and video
//       input off; starts the sandbox, waits for the run inside to finish,
//       prints its summary and the results folder, and exits with the
//       suite's status. It believes what it sees: it stops waiting where no
//       sandbox comes up, or where the sandbox closes without the run's
//       status, and a status it cannot read is a failure.
//   sandbox_runner.exe --inside RESULTS [ARGUMENT...]
//       the sandbox's logon command, refused anywhere but in a sandbox:
//       says whether it is elevated, runs run-tests.cmd --system-folders
//       (nothing there is at stake) with the arguments, its output and XML
//       into RESULTS, fails the run where a row skipped for want of
//       --system-folders or elevation, writes a marker holding its status
//       there, then shuts the sandbox down, and with it everything in it
// Statuses of its own, beside the suite's 0, 1 and 2: 3 no Windows Sandbox
// here, 4 a sandbox is open already, 5 the run did not finish in time, 6 the
// results folder, the configuration or the sandbox could not be made, 7 no
// sandbox came up, 8 the sandbox closed without the run's status, 9 that
// status could not be read, 10 --inside outside a sandbox.
// A Unicode program, so that any folder name reaches the configuration.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t SandboxUser[] = L"WDAGUtilityAccount";
// Where a sandbox shows a mapped folder without SandboxFolder: its user's desktop.
const wchar_t SandboxDesktop[] = L"C:\\Users\\WDAGUtilityAccount\\Desktop\\";
// The sandbox's own processes, by Windows version (WindowsSandboxServer.exe since 24H2).
const wchar_t* const SandboxProcesses[] = {L"WindowsSandbox.exe", L"WindowsSandboxClient.exe",
                                           L"WindowsSandboxRemoteSession.exe", L"WindowsSandboxServer.exe"};
const wchar_t MarkerName[] = L"complete.txt";     // holds the suite's status
const wchar_t ConsoleName[] = L"console.txt";     // the suite's output
const int SandboxMemoryMb = 4096;                 // the sandbox's default, room for Windows and the suite
const DWORD DefaultWaitMinutes = 60;
const DWORD SandboxStartMinutes = 5;              // a first start takes a minute or two
const DWORD ClosingGraceMs = 5000;                // for a marker written as the sandbox closes

enum Status : int {
    NoSandboxHere = 3,
    AnotherSandboxOpen = 4,
    RunNotFinished = 5,
    NothingStarted = 6,
    NoSandboxCameUp = 7,
    ClosedWithoutStatus = 8,
    StatusUnreadable = 9,
    NotInASandbox = 10
};

std::string Utf8(const std::wstring& text)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

// One line for the user: whole, in any script, on a console; as UTF-8 where
// the output is redirected.
void Say(const std::wstring& line)
{
    std::wstring text = line + L"\r\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0, mode = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        std::string bytes = Utf8(text);
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

std::wstring Error(DWORD code)
{
    return L"error " + std::to_wstring(code);
}

std::wstring ProgramFolder()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind(L'\\'));
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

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

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

std::wstring CommandLine(const std::vector<std::wstring>& arguments)
{
    std::wstring line;
    for (const std::wstring& argument : arguments)
        line += (line.empty() ? L"" : L" ") + Quoted(argument);
    return line;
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

bool WriteWhole(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return whole;
}

std::string ReadWhole(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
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
    std::wstring kit = HostFolder(ProgramFolder());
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

// A sandbox's user is always this one; nowhere else is it.
bool InASandbox()
{
    wchar_t user[257];
    DWORD size = sizeof user / sizeof user[0];
    return GetUserNameW(user, &size) && lstrcmpiW(user, SandboxUser) == 0;
}

bool Elevated()
{
    HANDLE token = nullptr;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    bool elevated = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)
                    && GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)
                    && elevation.TokenIsElevated != 0;
    if (token != nullptr)
        CloseHandle(token);
    return elevated;
}

// The rows the XML has skipped for want of --system-folders or elevation,
// which say so by naming the option: in the sandbox, every row must run.
std::vector<std::string> RowsSkippedForSystemFolders(const std::string& xml)
{
    std::vector<std::string> rows;
    auto attribute = [](const std::string& element, const std::string& name) {
        size_t at = element.find(" " + name + "=\"");
        if (at == std::string::npos)
            return std::string();
        at += name.size() + 3;
        return element.substr(at, element.find('"', at) - at);
    };
    for (size_t at = xml.find("<testcase "); at != std::string::npos;) {
        size_t next = xml.find("<testcase ", at + 1);
        std::string row = xml.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (row.find("<skipped ") != std::string::npos && row.find("--system-folders") != std::string::npos)
            rows.push_back(attribute(row, "classname") + "." + attribute(row, "name"));
        at = next;
    }
    return rows;
}

int InTheSandbox(const std::wstring& results, const std::vector<std::wstring>& arguments)
{
    if (!InASandbox()) {
        Say(L"--inside is the sandbox's logon command, and this is no sandbox (its user is not "
            + std::wstring(SandboxUser) + L"): nothing was run.");
        return NotInASandbox;
    }
    std::wstring console = results + L"\\" + ConsoleName;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileW(console.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string elevated = Elevated() ? "Elevated: yes.\r\n" : "Elevated: no, so the rows that need it cannot run.\r\n";
    DWORD written = 0;
    WriteFile(output, elevated.data(), static_cast<DWORD>(elevated.size()), &written, nullptr);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    SetEnvironmentVariableW(L"LAUNCHER_TEST_REPORT_FOLDER", (results + L"\\").c_str());
    std::vector<std::wstring> suite = {ProgramFolder() + L"\\run-tests.cmd", L"--system-folders"};
    suite.insert(suite.end(), arguments.begin(), arguments.end());
    // cmd /c "<command line>": the outer quotes go, the command line stays as it is.
    std::wstring line = L"cmd.exe /c \"" + CommandLine(suite) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION run;
    DWORD status = NothingStarted;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, results.c_str(), &startup, &run)) {
        WaitForSingleObject(run.hProcess, INFINITE);
        GetExitCodeProcess(run.hProcess, &status);
        CloseHandle(run.hThread);
        CloseHandle(run.hProcess);
    }
    for (const std::string& row : RowsSkippedForSystemFolders(ReadWhole(results + L"\\launcher-tests.xml"))) {
        std::string failed = "Fails the run: " + row + " was skipped, and in the sandbox every row must run.\r\n";
        WriteFile(output, failed.data(), static_cast<DWORD>(failed.size()), &written, nullptr);
        status = status == 0 ? 1 : status;
    }
    CloseHandle(output);
    CloseHandle(input);
    // Written whole under another name first, so the host never reads half a
    // status; where that fails there is no marker, and the host says so.
    std::wstring marker = results + L"\\" + MarkerName, partial = marker + L".partial";
    if (!WriteWhole(partial, std::to_string(status) + "\r\n")
        || !MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        DeleteFileW(partial.c_str());
    std::wstring shutdown = L"shutdown.exe /s /t 0";
    STARTUPINFOW plain = {};
    plain.cb = sizeof plain;
    if (CreateProcessW(nullptr, &shutdown[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &plain, &run)) {
        CloseHandle(run.hThread);
        CloseHandle(run.hProcess);
    }
    return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 2 && arguments[0] == L"--inside")
        return InTheSandbox(arguments[1], std::vector<std::wstring>(arguments.begin() + 2, arguments.end()));
    return OnTheHost(arguments);
}
