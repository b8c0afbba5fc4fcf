// Programs and windows: refused starts, elevation, the job, error boxes.
#include "windows/processes.h"

#include "windows/text.h"

std::string StartError(DWORD error)
{
    std::string text = "error " + std::to_string(error);
    switch (error) {
    case ERROR_ACCESS_DISABLED_BY_POLICY:
        return text + " (blocked by AppLocker or a software restriction policy)";
    case 4551:  // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION
        return text + " (blocked by App Control for Business)";
    case 4559:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_OFFLINE
        return text + " (blocked by App Control, whose reputation service cannot be reached, as on a machine offline)";
    case 577:  // ERROR_INVALID_IMAGE_HASH
        return text + " (Windows cannot verify the program's signature, which code integrity policy requires)";
    case 4556:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_MALICIOUS
    case 4557:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_PUA
    case 4558:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_DANGEROUS_EXT
    case 4580:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_UNFRIENDLY_FILE
    case 4581:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_UNATTAINABLE
    case 4582:  // ERROR_SYSTEM_INTEGRITY_REPUTATION_EXPLICIT_DENY_FILE
        return text + " (blocked by Smart App Control, which does not know this unsigned program)";
    case 225:  // ERROR_VIRUS_INFECTED
        return text + " (refused by antivirus, which takes the file for a virus or unwanted software)";
    case 226:  // ERROR_VIRUS_DELETED
        return text + " (refused by antivirus, which has removed the file)";
    default:
        return text;
    }
}

std::string StartRefused(const std::string& program, const std::string& folder, DWORD waitMs)
{
    std::string line = program.substr(program.rfind('\\') + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder.c_str(),
                        &startup, &process))
        return StartError(GetLastError());
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, waitMs);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return "";
}

void NarrowLibrarySearch()
{
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto setDefaultDllDirectories = reinterpret_cast<BOOL(WINAPI*)(DWORD)>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories == nullptr || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryW(L"");
}

void JoinJobEndingWithThisProcess()
{
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // Joined, the handle stays open for the life of this process: its end closes it.
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
        || !AssignProcessToJobObject(job, GetCurrentProcess()))
        CloseHandle(job);
}

namespace {

struct BoxSearch {
    DWORD processId;
    std::vector<ErrorBox> found;
};

// A window's text, asked of its program without waiting on it for long:
// another program's window may belong to a thread that does not answer.
std::string WindowText(HWND window)
{
    wchar_t text[256];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &length))
        return "";
    return Narrow(std::wstring(text, length), CP_ACP);
}

BOOL CALLBACK AddStaticText(HWND child, LPARAM text)
{
    char className[64];
    GetClassNameA(child, className, sizeof className);
    if (std::string(className) == "Static")
        *reinterpret_cast<std::string*>(text) += WindowText(child);
    return TRUE;
}

BOOL CALLBACK AddErrorBox(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId)
        return TRUE;
    char className[64];
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) == "#32770" && WindowText(window) == "Error") {
        ErrorBox box{window, ""};
        EnumChildWindows(window, AddStaticText, reinterpret_cast<LPARAM>(&box.text));
        search->found.push_back(box);
    }
    return TRUE;
}

}  // namespace

std::vector<ErrorBox> ErrorBoxesOf(DWORD processId)
{
    BoxSearch search{processId, {}};
    EnumWindows(AddErrorBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool RunsUnderWow64(HANDLE process)
{
    BOOL wow64 = FALSE;
    return IsWow64Process(process, &wow64) && wow64;
}

bool ReadElevation(bool& elevated)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    bool read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
    DWORD error = GetLastError();
    CloseHandle(token);
    SetLastError(error);
    elevated = read && elevation.TokenIsElevated != 0;
    return read;
}

bool IsElevated()
{
    bool elevated = false;
    return ReadElevation(elevated) && elevated;
}
