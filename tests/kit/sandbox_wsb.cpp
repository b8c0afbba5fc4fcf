// The way to a sandbox where this Windows has the sandbox's own command line,
// wsb (Windows 11 24H2 and later): it says which sandboxes run, starts one
// and gives its id, runs a command in it and gives the command's exit code,
// and stops it, where the other way can only watch process names and a file.
#include "sandbox_host.h"

#include "text.h"

#include <cstdlib>

namespace {

const DWORD AnswerMs = 60000;  // for wsb's own answers: --version, list, stop
const DWORD ExecRetryMs = 5000;
const DWORD MarkerPollMs = 5000;

// Runs a program with no window and no input, taking what it writes: false
// where it did not start, or did not end within waitMs (it is ended then).
bool RunCaptured(const std::wstring& program, const std::vector<std::wstring>& arguments, DWORD waitMs,
                 DWORD& exitCode, std::string& output)
{
    output.clear();
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0))
        return false;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = StandardHandles(input, write);
    std::vector<std::wstring> all = {program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring line = CommandLine(all);
    PROCESS_INFORMATION process;
    bool started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup, &process);
    CloseHandle(write);
    CloseHandle(input);
    if (!started) {
        CloseHandle(read);
        return false;
    }
    // Read as it comes, not to the pipe's end: a program it starts may hold the pipe open.
    bool ended = false;
    for (ULONGLONG start = GetTickCount64();;) {
        DWORD available = 0, got = 0;
        char buffer[4096];
        while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available > 0
               && ReadFile(read, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        if (ended || GetTickCount64() - start > waitMs)
            break;
        ended = WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0;  // then read once more
    }
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(read);
    return ended;
}

// A JSON member's value by name, a string's text or a number's digits; false where it is neither.
bool Member(const std::string& json, const std::string& name, std::string& value)
{
    size_t at = json.find("\"" + name + "\"");
    if (at != std::string::npos)
        at = json.find_first_not_of(" \t\r\n", at + name.size() + 2);
    if (at == std::string::npos || json[at] != ':')
        return false;
    at = json.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos)
        return false;
    size_t end = json[at] == '"' ? json.find('"', at + 1) : json.find_first_not_of("-0123456789", at);
    if (json[at] == '"') {
        if (end == std::string::npos)
            return false;
        value = json.substr(at + 1, end - at - 1);
        return true;
    }
    value = json.substr(at, end - at);
    return !value.empty() && value != "-" && value.size() <= 11;
}

// A sandbox's id as wsb gives it: a GUID's hex digits and dashes.
bool IsSandboxId(const std::string& id)
{
    return id.size() == 36 && id.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos;
}

// The sandboxes wsb list --raw names; -1 where its answer is not what it documents.
int SandboxesListed(const std::string& json, const std::string& id = "")
{
    size_t at = json.find("\"WindowsSandboxEnvironments\"");
    if (at != std::string::npos)
        at = json.find_first_not_of(" \t\r\n:", at + 28);
    size_t end = at == std::string::npos || json[at] != '[' ? std::string::npos : json.find(']', at);
    if (end == std::string::npos)
        return -1;
    std::string environments = json.substr(at, end - at);
    int count = 0;
    for (size_t next = environments.find("\"Id\""); next != std::string::npos; next = environments.find("\"Id\"", next + 4))
        ++count;
    if (count == 0 && environments.find_first_not_of("[ \t\r\n") != std::string::npos)
        return -1;
    return id.empty() || environments.find(id) != std::string::npos ? count : 0;
}

// What a program said, for a line of ours: its first line, shortened.
std::wstring Shown(const std::string& said)
{
    std::string line = said.substr(0, said.find_first_of("\r\n"));
    return line.empty() ? L"nothing" : L"\"" + Wide(line.substr(0, 200)) + L"\"";
}

// Waits for the run's marker while the sandbox runs: the status it ends with, and what to say.
int AwaitMarker(const std::wstring& wsb, const std::string& id, const SandboxRun& run, std::wstring& say)
{
    std::wstring marker = run.results + L"\\" + MarkerName;
    DWORD code = 0;
    std::string said;
    for (ULONGLONG start = GetTickCount64(); !Exists(marker); Sleep(MarkerPollMs)) {
        if (GetTickCount64() - start > WaitMinutes() * 60000ull) {
            say = L"The run in the sandbox did not finish within " + InMinutes(WaitMinutes()) + L"."
                  L" LAUNCHER_SANDBOX_WAIT_MINUTES sets the wait.";
            return RunNotFinished;
        }
        if (RunCaptured(wsb, {L"list", L"--raw"}, AnswerMs, code, said) && code == 0 && SandboxesListed(said, id) == 0
            && !Exists(marker)) {
            say = L"Windows Sandbox closed before the kit's run in it ended: closed by hand, or it stopped.";
            return ClosedWithoutStatus;
        }
    }
    return MarkerStatus(ReadWhole(marker));
}

// Runs the inside half in the started sandbox as its user, once one is
// logged on: the status of the run, and what to say where it is not one.
int RunInside(const std::wstring& wsb, const std::string& id, const SandboxRun& run, std::wstring& say)
{
    std::wstring sandbox = Wide(id);
    // The sandbox's window logs its user on, and exec runs as that user
    // (ExistingLogin): until then exec fails, and is tried again.
    std::wstring connect = CommandLine({wsb, L"connect", L"--id", sandbox});
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION window = {};
    if (CreateProcessW(wsb.c_str(), &connect[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &window))
        CloseHandle(window.hThread);
    std::vector<std::wstring> inside = {run.insideRunner, L"--inside-by-wsb", run.insideResults};
    inside.insert(inside.end(), run.suite.begin(), run.suite.end());
    std::vector<std::wstring> exec = {L"exec", L"--id", sandbox, L"-c", CommandLine(inside), L"-r", L"ExistingLogin", L"--raw"};
    std::wstring console = run.results + L"\\" + ConsoleName;
    DWORD code = 0;
    std::string said, exitCode;
    bool ran = false;
    for (ULONGLONG start = GetTickCount64(); !ran; Sleep(ExecRetryMs)) {
        ran = RunCaptured(wsb, exec, WaitMinutes() * 60000, code, said) && code == 0 && Member(said, "ExitCode", exitCode);
        if (Exists(console) || GetTickCount64() - start > StartMinutes() * 60000ull)
            break;
    }
    if (window.hProcess != nullptr) {
        // Started here, so ended here where it is still there: the sandbox goes with wsb stop.
        TerminateProcess(window.hProcess, 0);
        CloseHandle(window.hProcess);
    }
    if (!ran && !Exists(console)) {
        say = L"A Windows Sandbox is open, but it has not begun the kit's run within " + InMinutes(StartMinutes())
              + L": wsb exec answered " + Shown(said) + L" with status " + std::to_wstring(code) + L".";
        return NeverRanTheKit;
    }
    // Whether exec waits for the command to end is not documented: the marker is waited for as well.
    int status = AwaitMarker(wsb, id, run, say);
    if (!say.empty())
        return status;
    if (status == StatusUnreadable) {
        say = L"The run's status in " + run.results + L"\\" + MarkerName + L" cannot be read: taken as a failure.";
        return status;
    }
    if (!ran || std::atoi(exitCode.c_str()) != status) {
        say = L"The run's marker says it ended with status " + std::to_wstring(status) + L", but wsb exec "
              + (ran ? L"says " + Wide(exitCode) : L"gave no status (" + Shown(said) + L")")
              + L": the two must agree, so this is taken as a failure.";
        return status != 0 ? status : StatusUnreadable;
    }
    return status;
}

}  // namespace

std::wstring WsbIn(const std::wstring& folders)
{
    std::wstring wsb(MAX_PATH, L'\0');
    DWORD length = folders.empty() ? 0 : SearchPathW(folders.c_str(), L"wsb.exe", nullptr, MAX_PATH, &wsb[0], nullptr);
    wsb.resize(length < MAX_PATH ? length : 0);
    return wsb;
}

std::wstring SandboxCommandLine(const std::wstring& folders)
{
    std::wstring wsb = WsbIn(folders);
    DWORD code = 0;
    std::string said;
    return !wsb.empty() && RunCaptured(wsb, {L"--version"}, AnswerMs, code, said) && code == 0 ? wsb : L"";
}

int RunWithWsb(const std::wstring& wsb, const SandboxRun& run, std::wstring& say)
{
    DWORD code = 0;
    std::string said;
    int open = RunCaptured(wsb, {L"list", L"--raw"}, AnswerMs, code, said) && code == 0 ? SandboxesListed(said) : -1;
    if (open < 0) {
        say = L"wsb list answered " + Shown(said) + L", which this does not read";
        return -1;
    }
    if (open > 0) {
        say = L"A Windows Sandbox is open already (wsb list shows it), and only one may run at a time: close it and "
              L"run this again.";
        return AnotherSandboxOpen;
    }
    // The configuration on one line, as one argument.
    std::wstring configuration, lines = Configuration(run, L"");
    for (wchar_t c : lines)
        configuration += c == L'\r' || c == L'\n' ? L"" : std::wstring(1, c);
    std::string id;
    if (!RunCaptured(wsb, {L"start", L"--config", configuration, L"--raw"}, StartMinutes() * 60000, code, said)
        || code != 0 || !Member(said, "Id", id) || !IsSandboxId(id)) {
        say = L"wsb start answered " + Shown(said) + L" with status " + std::to_wstring(code)
              + L", and gave no sandbox's id";
        return -1;
    }
    Say(L"Started Windows Sandbox " + Wide(id) + L" with wsb; the kit runs inside it, which takes a few minutes. "
        L"Waiting at most " + InMinutes(WaitMinutes()) + L".");
    int status = RunInside(wsb, id, run, say);
    // However the run ended, the sandbox goes: nothing of the run's is in it that is not in the results.
    if (!RunCaptured(wsb, {L"stop", L"--id", Wide(id)}, AnswerMs, code, said) || code != 0)
        Say(L"wsb stop answered " + Shown(said) + L" with status " + std::to_wstring(code) + L": close the sandbox "
            + Wide(id) + L" by hand.");
    else
        Say(L"Stopped Windows Sandbox " + Wide(id) + L".");
    return status;
}
