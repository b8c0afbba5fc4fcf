#include "child_run/child_run.h"

static const char PrimaryCommand[] = "ovd-temp-pak-wx905.exe /a";
static const char FallbackCommand[] = "pakwx905.EXE /a";
static const char ChildStartDirectory[] = ".";
static const DWORD ChildCreationFlags =
    CREATE_NEW_PROCESS_GROUP | CREATE_SEPARATE_WOW_VDM | CREATE_DEFAULT_ERROR_MODE;
static const DWORD PollIntervalMs = 500;
static const char WaitFailureText[] = "Failure waiting for process.";

enum class WaitMode { Blocking, Polled };

ChildRunStatus RunChildProgram(ArgumentTail tail)
{
    return WaitForChildProgram(LaunchChildProgram(tail));
}

// Writes the fixed text and then the whole tail; the caller sized the buffer for both.
static void ComposeCommand(char* command, const char* fixedText, ArgumentTail tail)
{
    while (*fixedText != '\0')
        *command++ = *fixedText++;
    while ((*command++ = *tail++) != '\0') {
    }
}

static bool StartChild(char* command, HANDLE* process)
{
    STARTUPINFOA startup = {};
    startup.cb = static_cast<DWORD>(sizeof startup);
    PROCESS_INFORMATION created;
    WidenLibrarySearchForTheChild();
    BOOL started = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, ChildCreationFlags, nullptr,
                                  ChildStartDirectory, &startup, &created);
    NarrowLibrarySearchAfterTheChild();
    if (!started)
        return false;
    CloseHandle(created.hThread);  // only the process is waited for
    *process = created.hProcess;
    return true;
}

ChildLaunch LaunchChildProgram(ArgumentTail tail)
{
    ChildLaunch launch = {LaunchAttempt::None, nullptr, GetPriorityClass(GetCurrentProcess())};

    // Sized for the longer fixed text, so no tail is ever cut; the platform
    // refuses a command that is too long like any other.
    SIZE_T commandSize = sizeof PrimaryCommand + static_cast<SIZE_T>(lstrlenA(tail));
    char* command = static_cast<char*>(LocalAlloc(LMEM_FIXED, commandSize));
    if (command == nullptr)
        return launch;

    ComposeCommand(command, PrimaryCommand, tail);
    if (StartChild(command, &launch.process)) {
        launch.attempt = LaunchAttempt::Primary;
    } else {
        ComposeCommand(command, FallbackCommand, tail);
        if (StartChild(command, &launch.process))
            launch.attempt = LaunchAttempt::Fallback;
    }
    LocalFree(command);
    return launch;
}

// The Windows 95 family needs its queue serviced while it waits; the NT family,
// and the 16-bit hosts of the 32-bit interface (major version below 4), do not.
static WaitMode WaitModeFor(DWORD version)
{
    bool windows95Family = (version & 0x80000000) != 0;
    bool majorVersion4OrLater = (version & 0xFF) >= 4;
    return windows95Family && majorVersion4OrLater ? WaitMode::Polled : WaitMode::Blocking;
}

void PumpPendingMessages()
{
    auto peekMessage = User32Function<decltype(&PeekMessageA)>("PeekMessageA");
    auto translateMessage = User32Function<decltype(&TranslateMessage)>("TranslateMessage");
    auto dispatchMessage = User32Function<decltype(&DispatchMessageA)>("DispatchMessageA");
    // Without them the queue stays as it is; the wait goes on all the same.
    if (peekMessage == nullptr || translateMessage == nullptr || dispatchMessage == nullptr)
        return;
    MSG message;
    while (peekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        translateMessage(&message);
        dispatchMessage(&message);
    }
}

// A quit message is dispatched like any other; only the child's end stops the polling.
static ChildRunStatus PollUntilEnded(HANDLE process)
{
    DWORD result;
    while ((result = WaitForSingleObject(process, PollIntervalMs)) == WAIT_TIMEOUT)
        PumpPendingMessages();
    return result == WAIT_OBJECT_0 ? ChildEnded : ChildWaitFailed;
}

static ChildRunStatus BlockUntilEnded(HANDLE process)
{
    DWORD result = WaitForSingleObjectEx(process, INFINITE, FALSE);
    if (result == WAIT_FAILED)
        ShowErrorBox(WaitFailureText);
    return result == WAIT_OBJECT_0 ? ChildEnded : ChildWaitFailed;
}

ChildRunStatus WaitForChildProgram(ChildLaunch launch)
{
    if (launch.attempt == LaunchAttempt::None)
        return ChildNotStarted;

    ChildRunStatus status;
    if (launch.attempt == LaunchAttempt::Fallback) {
        status = PollUntilEnded(launch.process);
    } else {
        // Lowered only now: CreateProcessA passes an idle class on to the child,
        // which it gives NORMAL_PRIORITY_CLASS unless its creator is idle or below normal.
        SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
        status = WaitModeFor(GetVersion()) == WaitMode::Blocking ? BlockUntilEnded(launch.process)
                                                                 : PollUntilEnded(launch.process);
        SetPriorityClass(GetCurrentProcess(), launch.savedPriorityClass);
    }
    CloseHandle(launch.process);
    return status;
}
