// The wait for a key before a console window closes.
#include "windows/console_window.h"

#include "windows/kit_settings.h"

#include <windows.h>

#include <winternl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The command line Windows keeps for a process, which no other program sets
// (unlike %cmdcmdline%, a variable anyone may set): asked for (Windows 8.1
// and later), else read from its process parameters where it is of this
// program's own kind, 32 or 64 bits; empty where neither can be read.
std::wstring CommandLineOf(DWORD processId)
{
    const PROCESSINFOCLASS ProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);
    using Query = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (query == nullptr || process == nullptr) {
        if (process != nullptr)
            CloseHandle(process);
        return L"";
    }
    std::wstring line;
    std::vector<BYTE> buffer(sizeof(UNICODE_STRING) + 65536);
    ULONG size = 0;
    BOOL itsWow64 = FALSE, ownWow64 = FALSE;
    PROCESS_BASIC_INFORMATION basic = {};
    PEB peb = {};
    RTL_USER_PROCESS_PARAMETERS parameters = {};
    if (query(process, ProcessCommandLineInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &size) >= 0) {
        const UNICODE_STRING* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
        line.assign(text->Buffer, text->Length / sizeof(wchar_t));
    } else if (IsWow64Process(process, &itsWow64) && IsWow64Process(GetCurrentProcess(), &ownWow64)
               && itsWow64 == ownWow64
               && query(process, ProcessBasicInformation, &basic, sizeof basic, &size) >= 0
               && ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr)
               && ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr)
               && parameters.CommandLine.Length % 2 == 0) {
        line.resize(parameters.CommandLine.Length / sizeof(wchar_t));
        if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, &line[0], parameters.CommandLine.Length, nullptr))
            line.clear();
    }
    CloseHandle(process);
    return line;
}

// A cmd started as a prompt is, without /c or /r (which run a command and
// end, as Explorer starts a script), keeps its window once the script ends.
bool PromptKeepsTheWindow(const std::wstring& cmd)
{
    if (cmd.empty())
        return false;
    // After the program's name, quoted or not.
    size_t at = cmd[0] == L'"' ? cmd.find(L'"', 1) : cmd.find_first_of(L" \t");
    for (at = at == std::wstring::npos ? cmd.size() : at + 1; at + 1 < cmd.size(); ++at) {
        if (cmd[at] == L'/') {
            wchar_t option = static_cast<wchar_t>(towlower(cmd[at + 1]));
            if (option == L'c' || option == L'r')
                return false;
            if (option == L'k')
                return true;
        }
    }
    return true;
}

}  // namespace

void WaitForAKeyWhereTheWindowCloses()
{
    if (!KitSetting(L"LAUNCHER_TEST_NO_PAUSE").empty())
        return;
    // Someone may be at the screen only where this program's window station
    // has one (not a service's, nor a task's run with nobody logged on).
    // The console's own window is no sign: a terminal's is hidden.
    USEROBJECTFLAGS station = {};
    DWORD attached[3];
    DWORD count = GetConsoleProcessList(attached, 3);
    if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &station, sizeof station, nullptr)
        || (station.dwFlags & WSF_VISIBLE) == 0 || count == 0 || count > 2)
        return;
    // The console's other process is the script's cmd: a prompt typed the script's name, and keeps the window.
    DWORD other = attached[0] == GetCurrentProcessId() ? attached[1] : attached[0];
    if (count == 2 && PromptKeepsTheWindow(CommandLineOf(other)))
        return;
    // The console's own input, whatever the standard input was made.
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return;
    // Only a key pressed once it is asked for.
    FlushConsoleInputBuffer(input);
    std::printf("Press any key to close this window.\n");
    std::fflush(stdout);
    INPUT_RECORD event = {};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &event, 1, &read) && !(event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown))
        ;
    CloseHandle(input);
}
