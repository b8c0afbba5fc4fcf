// Stands in for the launcher's child program, built for 32-bit and for 64-bit
// Windows. It writes down what it received and saw, in its ANSI and wide
// forms, to the file named by LAUNCHER_TEST_OUTPUT (written whole, then
// renamed into place, so a reader never sees half of it). If
// LAUNCHER_TEST_RELEASE names an event, it then waits for that event before
// it ends, so a test decides when the child's life is over; or for the suite
// (process LAUNCHER_TEST_SUITE) to end, however it ends, and at most two of
// the suite's hang guards.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string Environment(const char* name)
{
    char value[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

static std::string Utf8(const wchar_t* text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

static bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

static DWORD ParentProcessId()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

struct BoxSearch {
    DWORD owner;
    bool found;
};

static BOOL CALLBACK FindErrorBox(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<BoxSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[16], title[16];
    if (owner == search->owner && GetClassNameA(window, className, sizeof className)
        && GetWindowTextA(window, title, sizeof title) && lstrcmpA(className, "#32770") == 0
        && lstrcmpA(title, "Error") == 0)
        search->found = true;
    return TRUE;
}

// Only a box of the program that started this one counts: on a machine in
// use another program may well have a box titled "Error" open.
static bool ErrorBoxIsOpen()
{
    BoxSearch search{ParentProcessId(), false};
    EnumWindows(FindErrorBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

static void WriteReceived(const std::string& path)
{
    char directory[MAX_PATH * 3] = "";  // room for a path of double-byte characters
    GetCurrentDirectoryA(sizeof directory, directory);
    wchar_t wideDirectory[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, wideDirectory);
    // The ANSI forms in this process's code page, the wide forms in UTF-8.
    std::string received = "pid=" + std::to_string(GetCurrentProcessId()) + "\n"
                       + "bits=" + std::to_string(sizeof(void*) * 8) + "\n"
                       + "wow64=" + (RunsUnderWow64() ? "yes" : "no") + "\n"
                       + "code page=" + std::to_string(GetACP()) + "\n"
                       + "directory=" + directory + "\n"
                       + "wide directory=" + Utf8(wideDirectory) + "\n"
                       + "error box open=" + (ErrorBoxIsOpen() ? "yes" : "no") + "\n"
                       + "compatibility layer=" + Environment("__COMPAT_LAYER") + "\n"
                       + "command line=" + GetCommandLineA() + "\n"
                       + "wide command line=" + Utf8(GetCommandLineW()) + "\n";
    std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(received.data(), 1, received.size(), file);
    std::fclose(file);
    MoveFileA(partial.c_str(), path.c_str());
}

// The suite's hang guard, which it hands down: LAUNCHER_TEST_HANG_GUARD_SECONDS, or 150 seconds.
static DWORD HangGuardMs()
{
    unsigned long seconds = std::strtoul(Environment("LAUNCHER_TEST_HANG_GUARD_SECONDS").c_str(), nullptr, 10);
    return static_cast<DWORD>((seconds > 0 ? seconds : 150) * 1000);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::string receivedPath = Environment("LAUNCHER_TEST_OUTPUT");
    if (receivedPath.empty())
        receivedPath = "received.txt";
    WriteReceived(receivedPath);

    std::string release = Environment("LAUNCHER_TEST_RELEASE");
    if (!release.empty()) {
        // The suite first: one that has ended already holds nothing. Then
        // never longer than two of its hang guards, whatever happens.
        DWORD suite = std::strtoul(Environment("LAUNCHER_TEST_SUITE").c_str(), nullptr, 10);
        HANDLE until[] = {OpenProcess(SYNCHRONIZE, FALSE, suite), nullptr};
        if (until[0] != nullptr)
            until[1] = OpenEventA(SYNCHRONIZE, FALSE, release.c_str());
        if (until[1] != nullptr)
            WaitForMultipleObjects(2, until, FALSE, 2 * HangGuardMs());
        for (HANDLE handle : until) {
            if (handle != nullptr)
                CloseHandle(handle);
        }
    }
    // Not the launcher's business: it must never pass this on.
    return 7;
}
