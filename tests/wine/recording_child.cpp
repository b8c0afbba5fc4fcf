// Stands in for the launcher's child program, built for 32-bit and for 64-bit
// Windows. It writes down what it received and saw, in its ANSI and wide
// forms, to the file named by LAUNCHER_TEST_RECORD (written whole, then
// renamed into place, so a reader never sees half a record). If
// LAUNCHER_TEST_RELEASE names an event, it then waits for that event before
// it ends, so a test decides when the child's life is over.
#include <windows.h>

#include <cstdio>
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

static bool ErrorBoxIsOpen()
{
    return FindWindowA("#32770", "Error") != nullptr;
}

static void WriteRecord(const std::string& path)
{
    char directory[MAX_PATH * 3] = "";  // room for a path of double-byte characters
    GetCurrentDirectoryA(sizeof directory, directory);
    wchar_t wideDirectory[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, wideDirectory);
    // The ANSI forms in this process's code page, the wide forms in UTF-8.
    std::string record = "pid=" + std::to_string(GetCurrentProcessId()) + "\n"
                       + "bits=" + std::to_string(sizeof(void*) * 8) + "\n"
                       + "wow64=" + (RunsUnderWow64() ? "yes" : "no") + "\n"
                       + "code page=" + std::to_string(GetACP()) + "\n"
                       + "directory=" + directory + "\n"
                       + "wide directory=" + Utf8(wideDirectory) + "\n"
                       + "error box open=" + (ErrorBoxIsOpen() ? "yes" : "no") + "\n"
                       + "command line=" + GetCommandLineA() + "\n"
                       + "wide command line=" + Utf8(GetCommandLineW()) + "\n";
    std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    MoveFileA(partial.c_str(), path.c_str());
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::string recordPath = Environment("LAUNCHER_TEST_RECORD");
    if (recordPath.empty())
        recordPath = "received.txt";
    WriteRecord(recordPath);

    std::string release = Environment("LAUNCHER_TEST_RELEASE");
    if (!release.empty()) {
        HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, release.c_str());
        if (event != nullptr) {
            WaitForSingleObject(event, 60000);  // never outlive a broken test for long
            CloseHandle(event);
        }
    }
    // Not the launcher's business: it must never pass this on.
    return 7;
}
