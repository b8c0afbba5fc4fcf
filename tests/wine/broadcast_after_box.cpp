// For the broadcast scenario: whether the launcher, waiting for its child
// after an error box, holds up a program that broadcasts a message.
// Started bare in the launcher's folder, it starts launcher.exe there (its
// key refusing writes), presses OK on the box as soon as the box is made
// (a WinEvent hook on the launcher's process), and waits for the launcher:
// its exit status is the launcher's.
// Started with "remove-key", it removes the launcher's key, refusing writes.
// Placed as the launcher's child (started with "/a"), and so running while
// the launcher waits for it, it writes into windows-seen.txt the top-level
// and message-only windows of the launcher's process, whether each answers
// a message, and whether a broadcast sent with SMTO_BLOCK returned.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// Long enough for a window whose thread services messages on any machine;
// a window whose thread services none never answers, however long.
static const UINT AnswerTimeoutMs = 60000;

// Written by the starter, read by the child: the launcher between them.
static const char LauncherIdFile[] = "launcher-id.txt";

struct Windows {
    DWORD process;
    std::vector<HWND> found;
};

static BOOL CALLBACK AddIfOfTheProcess(HWND window, LPARAM context)
{
    auto* windows = reinterpret_cast<Windows*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == windows->process)
        windows->found.push_back(window);
    return TRUE;
}

static std::vector<HWND> TopLevelWindowsOf(DWORD process)
{
    Windows windows{process, {}};
    EnumWindows(AddIfOfTheProcess, reinterpret_cast<LPARAM>(&windows));
    return windows.found;
}

// EnumWindows leaves message-only windows out; a broadcast never reaches them.
static std::vector<HWND> MessageOnlyWindowsOf(DWORD process)
{
    std::vector<HWND> found;
    for (HWND window = nullptr; (window = FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr;) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process)
            found.push_back(window);
    }
    return found;
}

static std::string Described(HWND window)
{
    char className[256] = "";
    char title[256] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    char line[700];
    snprintf(line, sizeof line, "class \"%s\", title \"%s\", thread %lu, %s", className, title,
             GetWindowThreadProcessId(window, nullptr), IsWindowVisible(window) ? "visible" : "hidden");
    return line;
}

static bool Answers(HWND window)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, AnswerTimeoutMs, &result) != 0;
}

static int AsTheChild()
{
    unsigned long launcher = 0;
    FILE* id = fopen(LauncherIdFile, "r");
    bool known = id != nullptr && fscanf(id, "%lu", &launcher) == 1;
    if (id != nullptr)
        fclose(id);
    FILE* seen = known ? fopen("windows-seen.txt.new", "w") : nullptr;
    if (seen == nullptr)
        return 1;
    std::vector<HWND> topLevel = TopLevelWindowsOf(launcher);
    fprintf(seen, "top-level windows=%u\n", static_cast<unsigned>(topLevel.size()));
    for (HWND window : topLevel)
        fprintf(seen, "top-level window=%s, %s\n", Described(window).c_str(), Answers(window) ? "answers" : "does not answer");
    std::vector<HWND> messageOnly = MessageOnlyWindowsOf(launcher);
    fprintf(seen, "message-only windows=%u\n", static_cast<unsigned>(messageOnly.size()));
    for (HWND window : messageOnly)
        fprintf(seen, "message-only window=%s\n", Described(window).c_str());
    DWORD_PTR result = 0;
    BOOL returned = SendMessageTimeoutA(HWND_BROADCAST, WM_NULL, 0, 0, SMTO_BLOCK, AnswerTimeoutMs, &result);
    fprintf(seen, "broadcast=%s\n", returned ? "returned" : "failed");
    fclose(seen);
    // Whole or not at all, for the scenario that reads it.
    return MoveFileExA("windows-seen.txt.new", "windows-seen.txt", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

static bool boxPressed;

// Called as the launcher's windows come and are shown: its box is pressed
// as soon as it is there; the OK waits in its queue until the box reads it.
static void CALLBACK PressTheBox(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    if (boxPressed || object != OBJID_WINDOW || lstrcmpA(className, "#32770") != 0 || GetParent(window) != nullptr)
        return;
    boxPressed = PostMessageA(window, WM_COMMAND, IDOK, 0) != 0;
}

// Its exit status: the launcher's; or 101, the launcher did not start or
// its id could not be written down;
// 102, it showed no box; 103, its status could not be read.
static int StartTheLauncher()
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION launcher;
    char command[] = "launcher.exe";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &launcher))
        return 101;
    FILE* id = fopen(LauncherIdFile, "w");
    if (id == nullptr || fprintf(id, "%lu\n", launcher.dwProcessId) < 0 || fclose(id) != 0) {
        TerminateProcess(launcher.hProcess, 101);
        return 101;
    }
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, PressTheBox,
                                         launcher.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
    ResumeThread(launcher.hThread);
    // The hook is called from this thread's message retrieval, so the wait services messages.
    while (MsgWaitForMultipleObjects(1, &launcher.hProcess, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }
    UnhookWinEvent(hook);
    DWORD status = 103;
    GetExitCodeProcess(launcher.hProcess, &status);
    CloseHandle(launcher.hThread);
    CloseHandle(launcher.hProcess);
    return boxPressed ? static_cast<int>(status) : 102;
}

// Its access list grants the deletion itself, which reg delete, emptying
// the key of its values first, never gets to.
static int RemoveTheKey()
{
    LONG removed = RegDeleteKeyA(HKEY_CURRENT_USER, "TORB_EXTENSION_PATH");
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int)
{
    if (lstrcmpA(tail, "remove-key") == 0)
        return RemoveTheKey();
    return tail[0] == '/' && tail[1] == 'a' ? AsTheChild() : StartTheLauncher();
}
