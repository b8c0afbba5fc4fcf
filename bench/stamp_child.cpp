// The benchmark's child: runs for BENCH_RUN_MS milliseconds (none if unset)
// and, as its very last act, writes its high-resolution clock reading into
// the file named by BENCH_STAMP (if set), so the end latency can be taken.
#include <windows.h>

static DWORD EnvironmentNumber(const char* name)
{
    char text[16];
    DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    DWORD number = 0;
    for (DWORD i = 0; i < length && length < sizeof text; ++i)
        number = number * 10 + static_cast<DWORD>(text[i] - '0');
    return number;
}

extern "C" void WinMainCRTStartup()
{
    DWORD runMs = EnvironmentNumber("BENCH_RUN_MS");
    if (runMs > 0)
        Sleep(runMs);

    char stampPath[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("BENCH_STAMP", stampPath, sizeof stampPath);
    if (length > 0 && length < sizeof stampPath) {
        HANDLE stamp = CreateFileA(stampPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        DWORD written;
        WriteFile(stamp, &now, sizeof now, &written, nullptr);
        // Closed by the exit, so nothing comes between the reading and the end.
    }
    ExitProcess(0);
}
