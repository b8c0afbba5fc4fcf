// The way to a sandbox where this Windows has the sandbox's own command line,
// wsb (Windows 11 24H2 and later): it says which sandboxes run, starts one
// under an id chosen here, runs a command in it and gives the command's exit
// code, and stops it, where the other way can only watch process names and a
// file. Documented by Microsoft ("Windows Sandbox command line interface"):
// the commands and flags used here, start's --id, that list shows the user's
// sandboxes running or stopped, that exec runs the command and returns its
// exit code. Only observed in others' scripts: the JSON --raw gives.
#include "sandbox_runner/sandbox_host.h"

#include "windows/text.h"

#include <ntsecapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// For each of wsb's own answers: --version, list, stop; during the run, no
// more than is left of its wait. The last stop, after the wait, has two:
// stop, then the list that shows it stopped.
const DWORD AnswerMs = 60000;
const DWORD ExecRetryMs = 5000;
const DWORD MarkerPollMs = 5000;
const DWORD MarkerGraceMs = 60000;  // for the marker once exec has answered with the run's exit code

// The wsb start under way, for the console's handler: a handle of its own,
// never closed, so that the handler may wait on it whenever it comes. Held
// from before the start until the handle is there, so that the handler
// never finds a start begun and not yet known.
HANDLE StartingWsb = nullptr;
CRITICAL_SECTION StartingWsbKnown;

// At most ms, and no more than is left of the run's wait.
DWORD Within(const SandboxRun& run, DWORD ms)
{
    return std::min(ms, MsLeft(run));
}

// Runs a program with no window and no input, taking what it writes: false
// where it did not start, or did not end within waitMs (it is ended then).
// Where keep is given, a handle of its own to the program goes there.
bool RunCaptured(const std::wstring& program, const std::vector<std::wstring>& arguments, DWORD waitMs,
                 DWORD& exitCode, std::string& output, HANDLE* keep = nullptr)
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
    if (keep != nullptr)
        EnterCriticalSection(&StartingWsbKnown);
    bool started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup, &process);
    if (started && keep != nullptr)
        DuplicateHandle(GetCurrentProcess(), process.hProcess, GetCurrentProcess(), keep, SYNCHRONIZE, FALSE, 0);
    if (keep != nullptr)
        LeaveCriticalSection(&StartingWsbKnown);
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

// Ids and states as wsb gives them, whatever their case.
bool SameText(const std::string& one, const std::string& other)
{
    return one.size() == other.size() && _strnicmp(one.c_str(), other.c_str(), one.size()) == 0;
}

// A new sandbox's id, chosen before it starts so that every way out can
// stop it: a random GUID (version 4), as wsb's own ids are GUIDs.
std::string NewSandboxId()
{
    unsigned char bytes[16] = {};
    RtlGenRandom(bytes, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        id += digits[bytes[i] >> 4];
        id += digits[bytes[i] & 0x0F];
    }
    return id;
}

// What wsb list --raw shows as may be running: each sandbox listed whose
// state is anything but Stopped, known or not (those in no state this reads
// also in unread: wsb documents no state). False where its answer is not
// what it has been seen to give.
bool RunningSandboxes(const std::string& json, std::vector<std::string>& running, std::vector<std::string>& unread)
{
    size_t at = json.find("\"WindowsSandboxEnvironments\"");
    if (at != std::string::npos)
        at = json.find_first_not_of(" \t\r\n:", at + 28);
    size_t end = at == std::string::npos || json[at] != '[' ? std::string::npos : json.find(']', at);
    if (end == std::string::npos)
        return false;
    std::string environments = json.substr(at + 1, end - at - 1), between;  // between: commas and blanks alone
    size_t from = 0;
    for (size_t open = environments.find('{'); open != std::string::npos; open = environments.find('{', from)) {
        size_t close = environments.find('}', open);
        if (close == std::string::npos)
            return false;
        between += environments.substr(from, open - from);
        from = close + 1;
        std::string environment = environments.substr(open, from - open), id, state;
        if (!Member(environment, "Id", id) || id.empty())
            return false;
        bool stateRead = (Member(environment, "Status", state) || Member(environment, "State", state)) && !state.empty();
        if (!stateRead)
            unread.push_back(id);
        if (!stateRead || !SameText(state, "Stopped"))
            running.push_back(id);
    }
    between += environments.substr(from);
    return between.find_first_not_of(" \t\r\n,") == std::string::npos;
}

// What a program said, for a line of ours: its first line, shortened.
std::wstring Shown(const std::string& said)
{
    std::string line = said.substr(0, said.find_first_of("\r\n"));
    return line.empty() ? L"nothing" : L"\"" + Wide(line.substr(0, 200)) + L"\"";
}

// The line that stops a sandbox, for the user to run where this could not.
std::wstring StopLine(const std::string& id)
{
    return L"wsb stop --id " + Wide(id);
}

// Stops the sandbox of this id, once the wsb start that could make it has
// ended: empty only where wsb list then shows it Stopped, or not at all;
// else the line that says it may still run, and how to stop it.
std::wstring StopSandbox(const std::wstring& wsb, const std::string& id)
{
    EnterCriticalSection(&StartingWsbKnown);
    HANDLE starting = StartingWsb;
    LeaveCriticalSection(&StartingWsbKnown);
    if (starting != nullptr)
        WaitForSingleObject(starting, StartMinutes() * 60000);
    DWORD code = 0;
    std::string said;
    RunCaptured(wsb, {L"stop", L"--id", Wide(id)}, AnswerMs, code, said);
    std::vector<std::string> running, unread;
    bool listed = RunCaptured(wsb, {L"list", L"--raw"}, AnswerMs, code, said) && code == 0
                  && RunningSandboxes(said, running, unread);
    if (listed && std::none_of(running.begin(), running.end(), [&](const std::string& one) { return SameText(one, id); }))
        return L"";
    return L"Windows Sandbox " + Wide(id) + L" may still be running: after wsb stop, wsb list answered " + Shown(said)
           + L", not that it is Stopped. Stop it with: " + StopLine(id);
}

// The sandbox this run started, for the console's handler.
std::wstring StartedWsb;
std::string StartedId;

// Ctrl+C, Ctrl+Break, the console closed, a logoff or shutdown: the
// sandbox is stopped, then this program ends with the status Windows gives
// a program ended by Ctrl+C.
BOOL WINAPI StopOnConsoleEnd(DWORD)
{
    // Held to the end: no wsb start begins once the handler has looked for one.
    EnterCriticalSection(&StartingWsbKnown);
    std::wstring notStopped = StopSandbox(StartedWsb, StartedId);
    Say(notStopped.empty() ? L"Stopped Windows Sandbox " + Wide(StartedId) + L", as this run was ended."
                           : L"This run was ended. " + notStopped);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// exec's answer names an application control's refusal of the inside half:
// App Control for Business (4551), or its reputation service, offline
// (4559), as error codes or as HRESULTs. Not documented: observed as codes
// Windows gives for a refused start.
bool RefusedByApplicationControl(const std::string& said)
{
    for (const char* refusal : {"4551", "4559", "800711C7", "800711CF", "800711c7", "800711cf"}) {
        if (said.find(refusal) != std::string::npos)
            return true;
    }
    return false;
}

// Waits, while the sandbox runs, for the marker of a run that has begun, to
// the end of the run's whole wait: the status, and what to say where none came.
int AwaitMarker(const std::wstring& wsb, const std::string& id, const SandboxRun& run, std::wstring& say)
{
    std::wstring marker = run.results + L"\\" + MarkerName;
    DWORD code = 0;
    std::string said;
    for (; !Exists(marker); Sleep(Within(run, MarkerPollMs))) {
        if (MsLeft(run) == 0) {
            say = L"The run in the sandbox did not finish within " + InMinutes(WaitMinutes()) + L"."
                  L" LAUNCHER_SANDBOX_WAIT_MINUTES sets the wait.";
            return RunNotFinished;
        }
        std::vector<std::string> running, unread;
        if (RunCaptured(wsb, {L"list", L"--raw"}, Within(run, AnswerMs), code, said) && code == 0
            && RunningSandboxes(said, running, unread)
            && std::none_of(running.begin(), running.end(), [&](const std::string& listed) { return SameText(listed, id); })
            && !Exists(marker)) {
            say = L"Windows Sandbox stopped before the kit's run in it ended.";
            return ClosedWithoutStatus;
        }
    }
    return MarkerStatus(run, say);
}

// Waits a minute's grace for the marker once exec has answered, however
// late: the run has ended, and writes its marker before that.
bool MarkerCame(const SandboxRun& run)
{
    std::wstring marker = run.results + L"\\" + MarkerName;
    for (ULONGLONG start = GetTickCount64(); !Exists(marker); Sleep(1000)) {
        if (GetTickCount64() - start > MarkerGraceMs)
            return false;
    }
    return true;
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
    std::vector<std::wstring> inside = {run.insideRunner, L"--inside-by-wsb", run.insideResults, Wide(run.word)};
    inside.insert(inside.end(), run.suite.begin(), run.suite.end());
    std::vector<std::wstring> exec = {L"exec", L"--id", sandbox, L"-c", CommandLine(inside), L"-r", L"ExistingLogin", L"--raw"};
    std::wstring console = run.results + L"\\" + ConsoleName;
    DWORD code = 0;
    std::string said, exitCode;
    bool ran = false, refused = false;
    for (ULONGLONG start = GetTickCount64(); !ran && !refused; Sleep(Within(run, ExecRetryMs))) {
        ran = RunCaptured(wsb, exec, MsLeft(run), code, said) && code == 0 && Member(said, "ExitCode", exitCode);
        refused = !ran && RefusedByApplicationControl(said);
        if (Exists(console) || GetTickCount64() - start > StartMinutes() * 60000ull || MsLeft(run) == 0)
            break;
    }
    if (window.hProcess != nullptr) {
        // Started here, so ended here where it is still there: the sandbox goes with wsb stop.
        TerminateProcess(window.hProcess, 0);
        CloseHandle(window.hProcess);
    }
    if (refused) {
        say = L"Windows in the sandbox refused to start the kit's runner: wsb exec answered " + Shown(said)
              + L". Its application control does not know the kit's unsigned programs, and with networking off it "
                L"cannot ask: use a signed release's kit, or turn networking on for the reputation check.";
        return NeverRanTheKit;
    }
    if (!ran && !Exists(console)) {
        say = L"A Windows Sandbox is running, but it has not begun the kit's run within " + InMinutes(StartMinutes())
              + L": wsb exec answered " + Shown(said) + L" with status " + std::to_wstring(code) + L".";
        return NeverRanTheKit;
    }
    if (!ran) {  // begun, and exec gave no exit code this reads: the marker alone is not the run's word
        int status = AwaitMarker(wsb, id, run, say);
        if (status == RunNotFinished || status == ClosedWithoutStatus)
            return status;
        say = L"wsb exec gave no exit code this reads (it answered " + Shown(said) + L"), and a marker alone is "
              L"not the run's word, so it is no pass. Run this again.";
        return NotTheRunsWord;
    }
    if (!MarkerCame(run)) {
        say = L"wsb exec answered that the run in the sandbox ended with " + Wide(exitCode) + L", but it left no "
              L"status in " + run.results + L"\\" + MarkerName + L" within a minute: it was refused, could not "
              L"write its results folder, or crashed. Taken as a failure.";
        return NoStatusAfterExec;
    }
    int status = MarkerStatus(run, say);
    if (status == StatusUnreadable || status == NotTheRunsWord)
        return status;
    if (std::atoi(exitCode.c_str()) != status) {
        say = L"The run's marker says it ended with status " + std::to_wstring(status) + L", but wsb exec says "
              + Wide(exitCode) + L": the two must agree, so this is taken as a failure.";
        return status != 0 ? status : StatusUnreadable;
    }
    return status;
}

}  // namespace

std::wstring SandboxCommandLine(const std::wstring& wsb, const SandboxRun& run)
{
    DWORD code = 0;
    std::string said;
    return Exists(wsb) && RunCaptured(wsb, {L"--version"}, Within(run, AnswerMs), code, said) && code == 0 ? wsb
                                                                                                         : L"";
}

int RunWithWsb(const std::wstring& wsb, const SandboxRun& run, std::wstring& say)
{
    DWORD code = 0;
    std::string said;
    std::vector<std::string> running, unread;
    if (!RunCaptured(wsb, {L"list", L"--raw"}, Within(run, AnswerMs), code, said) || code != 0
        || !RunningSandboxes(said, running, unread)) {
        say = L"wsb list answered " + Shown(said) + L", which this does not read, so it cannot tell whether a "
              L"sandbox runs: nothing was started.";
        return NothingStarted;
    }
    for (const std::string& id : unread)
        Say(L"wsb list shows Windows Sandbox " + Wide(id) + L" in no state this reads, so it is taken as running.");
    if (!running.empty()) {
        say = L"A Windows Sandbox is running already (wsb list shows " + Wide(running.front()) + L"), and only one may "
              L"run at a time: stop it with: " + StopLine(running.front()) + L", then run this again.";
        return AnotherSandboxOpen;
    }
    // The configuration on one line, as one argument.
    std::wstring configuration, lines = Configuration(run, L"");
    for (wchar_t c : lines)
        configuration += c == L'\r' || c == L'\n' ? L"" : std::wstring(1, c);
    std::string id = NewSandboxId(), startedId;
    StartedWsb = wsb;
    StartedId = id;
    InitializeCriticalSection(&StartingWsbKnown);
    SetConsoleCtrlHandler(StopOnConsoleEnd, TRUE);
    Say(L"Starting Windows Sandbox " + Wide(id) + L" with wsb. Should this run be ended from outside, stop it "
        L"with: " + StopLine(id));
    bool started = false;
    int status = NothingStarted;
    // An error of this program's own ends the run too, never the stop below.
    try {
        started = RunCaptured(wsb, {L"start", L"--id", Wide(id), L"--config", configuration, L"--raw"},
                              Within(run, StartMinutes() * 60000), code, said, &StartingWsb)
                  && code == 0 && Member(said, "Id", startedId) && SameText(startedId, id);
        if (!started) {
            say = L"wsb start answered " + Shown(said) + L" with status " + std::to_wstring(code)
                  + L", not the sandbox's id: the run did not begin.";
        } else {
            Say(L"The kit runs inside it, which takes a few minutes. Waiting at most " + InMinutes(WaitMinutes())
                + L" in all, and two more to stop it.");
            status = RunInside(wsb, id, run, say);
        }
    } catch (const std::exception& error) {
        say = L"The run was ended by an error of the sandbox runner's own: " + Wide(error.what()) + L".";
        status = StatusUnreadable;
    }
    // However the run ended, the sandbox goes: nothing of the run's is in it
    // that is not in the results. One a failed start may have made, too.
    std::wstring notStopped = StopSandbox(wsb, id);
    if (notStopped.empty() && started)
        Say(L"Stopped Windows Sandbox " + Wide(id) + L".");
    if (!notStopped.empty()) {
        Say(notStopped);
        status = status == 0 ? SandboxMayRun : status;
    }
    SetConsoleCtrlHandler(StopOnConsoleEnd, FALSE);
    return status;
}
