// Times, under Wine, what the launcher adds to starting a child that ends at
// once, against starting it directly, through `cmd /c start "" /wait`, and a
// do-nothing program of the launcher's kind; then the launcher's end latency
// in both wait modes. Run from a folder holding launcher.exe, floor.exe,
// child.exe and the child under the launcher's primary name.
// usage: bench_driver ROUNDS WARMUP_ROUNDS
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double TicksPerMs()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
}

LONGLONG Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Starts the command, waits for it, and returns when it was seen to end.
LONGLONG RunToEnd(const std::string& command)
{
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", command.c_str(), GetLastError());
        std::exit(1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    LONGLONG ended = Now();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended;
}

double WallMs(const std::string& command)
{
    LONGLONG start = Now();
    return static_cast<double>(RunToEnd(command) - start) / TicksPerMs();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// From the child's last clock reading to the moment its starter is seen to end.
double EndLatencyMs(const std::string& command)
{
    const char stampPath[] = "stamp.bin";
    DeleteFileA(stampPath);
    LONGLONG ended = RunToEnd(command);
    LONGLONG stamp = 0;
    DWORD read = 0;
    HANDLE file = CreateFileA(stampPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadFile(file, &stamp, sizeof stamp, &read, nullptr);
    CloseHandle(file);
    if (read != sizeof stamp) {
        std::fprintf(stderr, "%s: the child left no time stamp\n", command.c_str());
        std::exit(1);
    }
    return static_cast<double>(ended - stamp) / TicksPerMs();
}

void SetLauncherWindowsVersion(const char* version)
{
    const char key[] = "Software\\Wine\\AppDefaults\\launcher.exe";
    RegDeleteKeyA(HKEY_CURRENT_USER, key);
    if (version == nullptr)
        return;
    HKEY appDefaults;
    RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &appDefaults, nullptr);
    RegSetValueExA(appDefaults, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>(std::string(version).size() + 1));
    RegCloseKey(appDefaults);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    int warmup = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string direct = "child.exe";
    const std::string launcher = "launcher.exe";
    const std::string peer = "cmd.exe /c start \"\" /wait child.exe";
    const std::string floor = "floor.exe";

    std::vector<double> a, b, c, d, launcherAdds, peerAdds, versusPeer, versusFloor;
    for (int round = -warmup; round < rounds; ++round) {
        double directMs = WallMs(direct);
        double launcherMs = WallMs(launcher);
        double peerMs = WallMs(peer);
        double floorMs = WallMs(floor);
        if (round < 0)
            continue;
        a.push_back(directMs);
        b.push_back(launcherMs);
        c.push_back(peerMs);
        d.push_back(floorMs);
        launcherAdds.push_back(launcherMs - directMs);
        peerAdds.push_back(peerMs - directMs);
        versusPeer.push_back((launcherMs - directMs) / (peerMs - directMs));
        versusFloor.push_back((launcherMs - directMs) / floorMs);
    }
    std::printf("Start cost of a child that ends at once (median of %d rounds, %d warm-up; ms):\n", rounds, warmup);
    std::printf("  (a) child started directly                  %8.2f\n", Median(a));
    std::printf("  (b) through launcher.exe                     %8.2f\n", Median(b));
    std::printf("  (c) through cmd /c start \"\" /wait           %8.2f\n", Median(c));
    std::printf("  (d) floor: do-nothing program of its kind    %8.2f\n", Median(d));
    std::printf("  launcher adds (b - a)                        %8.2f\n", Median(launcherAdds));
    std::printf("  start /wait adds (c - a)                     %8.2f\n", Median(peerAdds));
    std::printf("  (b - a)/(c - a), per round                   %8.2f   target <= 0.5\n", Median(versusPeer));
    std::printf("  (b - a)/d, per round                         %8.2f   target <= 1.5\n", Median(versusFloor));

    SetEnvironmentVariableA("BENCH_STAMP", "stamp.bin");
    std::vector<double> directLatency, blocking, polled;
    for (int round = -warmup; round < rounds; ++round) {
        double directMs = EndLatencyMs(direct);
        SetLauncherWindowsVersion(nullptr);
        double blockingMs = EndLatencyMs(launcher);
        SetLauncherWindowsVersion("win98");
        double polledMs = EndLatencyMs(launcher);
        if (round < 0)
            continue;
        directLatency.push_back(directMs);
        blocking.push_back(blockingMs);
        polled.push_back(polledMs);
    }
    SetLauncherWindowsVersion(nullptr);
    SetEnvironmentVariableA("BENCH_STAMP", nullptr);
    std::printf("\nEnd latency: child's last clock reading to its starter seen ending (median; ms):\n");
    std::printf("  child's own end, seen directly               %8.3f\n", Median(directLatency));
    std::printf("  launcher, blocking wait (NT family)          %8.3f   target < 2\n", Median(blocking));
    std::printf("  launcher, polled wait (Windows 98)           %8.3f   target < 2\n", Median(polled));
    return 0;
}
