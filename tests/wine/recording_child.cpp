// Stands in for the launcher's child program. It writes down what it received
// and saw to the file named by LAUNCHER_TEST_RECORD (written whole, then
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

static bool ErrorBoxIsOpen()
{
    return FindWindowA("#32770", "Error") != nullptr;
}

static void WriteRecord(const std::string& path)
{
    char directory[MAX_PATH];
    GetCurrentDirectoryA(sizeof directory, directory);
    std::string record = "pid=" + std::to_string(GetCurrentProcessId()) + "\n"
                       + "directory=" + directory + "\n"
                       + "error box open=" + (ErrorBoxIsOpen() ? "yes" : "no") + "\n"
                       + "command line=" + GetCommandLineA() + "\n";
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
