// Runs the test kit in Windows Sandbox, a clean copy of this Windows that is
// thrown away when it closes, for run-in-sandbox.cmd:
//   sandbox_runner.exe [ARGUMENT...]
//       on the host: writes a configuration that maps only the kit's folder
//       (read-only) and a new results folder (writable) and turns networking,
//       the virtual GPU, the clipboard, printers, audio and video input off;
//       starts the sandbox, waits for the run inside to finish, prints its
//       summary and the results folder, and exits with the suite's status
//   sandbox_runner.exe --inside RESULTS [ARGUMENT...]
//       the sandbox's logon command: run-tests.cmd --system-folders (nothing
//       there is at stake) with the arguments, its output and XML into
//       RESULTS, then a marker holding its status there;
//       then the sandbox shuts itself down, and with it everything in it
// Statuses of its own, beside the suite's 0, 1 and 2: 3 no Windows Sandbox
// here, 4 a sandbox is open already, 5 the run did not finish in time, 6 the
// results folder, the configuration or the sandbox could not be made.
// A Unicode program, so that any folder name reaches the configuration.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t SandboxKit[] = L"C:\\Users\\WDAGUtilityAccount\\Desktop\\launcher-kit";
const wchar_t SandboxResults[] = L"C:\\Users\\WDAGUtilityAccount\\Desktop\\launcher-results";
const wchar_t MarkerName[] = L"complete.txt";     // holds the suite's status
const wchar_t ConsoleName[] = L"console.txt";     // the suite's output
const int SandboxMemoryMb = 4096;                 // the sandbox's default, room for Windows and the suite
const DWORD DefaultWaitMinutes = 60;

enum Status : int { NoSandboxHere = 3, AnotherSandboxOpen = 4, RunNotFinished = 5, NothingStarted = 6 };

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

// Only one sandbox may run at a time; these are its window's processes.
bool SandboxOpen()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool open = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !open; more = Process32NextW(snapshot, &entry)) {
        open = lstrcmpiW(entry.szExeFile, L"WindowsSandboxClient.exe") == 0
            || lstrcmpiW(entry.szExeFile, L"WindowsSandboxRemoteSession.exe") == 0;
    }
    CloseHandle(snapshot);
    return open;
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
    auto mapped = [](const std::wstring& host, const wchar_t* inside, bool readOnly) {
        return L"    <MappedFolder>\r\n      <HostFolder>" + XmlText(host) + L"</HostFolder>\r\n      <SandboxFolder>"
            + XmlText(inside) + L"</SandboxFolder>\r\n      <ReadOnly>" + (readOnly ? L"true" : L"false")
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
           L"  <MappedFolders>\r\n" + mapped(kit, SandboxKit, true) + mapped(results, SandboxResults, false)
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

// The suite's closing lines: one per group and the total.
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
        if (line.find(" passed, ") != std::string::npos && line.find(" failed, ") != std::string::npos
            && line.find(" skipped") != std::string::npos)
            Say(std::wstring(line.begin(), line.end()));
    }
}

int OnTheHost(const std::vector<std::wstring>& arguments)
{
    std::wstring sandbox = SandboxProgram();
    if (!Exists(sandbox)) {
        Say(L"Windows Sandbox is not on this machine. Windows 10 version 1903 and later and "
            L"Windows 11, in the Pro, Enterprise and Education editions, have it: enable the optional feature "
            L"Containers-DisposableClientVM from an elevated prompt with "
            L"\"DISM /Online /Enable-Feature /FeatureName:Containers-DisposableClientVM /All\", restart, and "
            L"run this again.");
        return NoSandboxHere;
    }
    if (SandboxOpen()) {
        Say(L"A Windows Sandbox is open already, and only one may run at a time: close it and run this again.");
        return AnotherSandboxOpen;
    }
    std::wstring kit = ProgramFolder();
    std::wstring run = NewFolder(kit, L"sandbox-results-");
    if (run.empty())
        run = NewFolder(TemporaryFolder(), L"launcher-sandbox-results-");
    if (run.empty()) {
        Say(L"Neither " + kit + L" nor TEMP takes a new folder for the results: " + Error(GetLastError()));
        return NothingStarted;
    }
    std::vector<std::wstring> inside = {std::wstring(SandboxKit) + L"\\sandbox_runner.exe", L"--inside",
                                        SandboxResults};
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
    CloseHandle(started.hProcess);

    DWORD minutes = WaitMinutes();
    std::wstring marker = run + L"\\" + MarkerName;
    Say(L"Started Windows Sandbox with " + configuration + L"; the kit runs inside it, which takes a few "
        L"minutes. Waiting at most " + std::to_wstring(minutes) + L" minutes.");
    for (ULONGLONG start = GetTickCount64(); !Exists(marker);) {
        if (GetTickCount64() - start > minutes * 60000ull) {
            Say(L"The run in the sandbox did not finish within " + std::to_wstring(minutes) + L" minutes; its "
                L"results will appear in " + run + L" (" + ConsoleName + L", launcher-tests.xml, and " + MarkerName
                + L" with the suite's status once it ends). LAUNCHER_SANDBOX_WAIT_MINUTES sets the wait.");
            return RunNotFinished;
        }
        Sleep(1000);
    }
    std::string status = ReadWhole(marker);
    SaySummary(run + L"\\" + ConsoleName);
    Say(L"Results (" + std::wstring(ConsoleName) + L", launcher-tests.xml): " + run);
    return std::atoi(status.c_str());
}

int InTheSandbox(const std::wstring& results, const std::vector<std::wstring>& arguments)
{
    std::wstring console = results + L"\\" + ConsoleName;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileW(console.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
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
    CloseHandle(output);
    CloseHandle(input);
    // Written whole under another name first, so the host never reads half a status.
    std::wstring marker = results + L"\\" + MarkerName, partial = marker + L".partial";
    WriteWhole(partial, std::to_string(status) + "\r\n");
    MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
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
