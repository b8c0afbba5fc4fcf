// Times, under Wine, what the launcher adds to starting a child that ends at
// once, against starting it directly, through `cmd /c start "" /wait`, and
// do-nothing programs of the launcher's kind with and without USER32; then
// the launcher's end latency in both wait modes. Run from a folder holding
// launcher.exe, floor.exe, floor_user32.exe, child.exe and the child under the
// launcher's primary name.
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

// The value below which the given share of the values lie (0.5: the median).
double Quantile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    double position = share * static_cast<double>(values.size() - 1);
    size_t below = static_cast<size_t>(position);
    size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (position - static_cast<double>(below)) * (values[above] - values[below]);
}

double Median(const std::vector<double>& values)
{
    return Quantile(values, 0.5);
}

// One line of the start-cost table: the median and the middle half of the rounds.
void PrintRow(const char* label, const std::vector<double>& values, const char* target = "")
{
    std::printf("  %-44s %8.2f   [%7.2f %7.2f]   %s\n", label, Median(values), Quantile(values, 0.25),
                Quantile(values, 0.75), target);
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
    const std::string floorUser32 = "floor_user32.exe";

    std::vector<double> a, b, c, d, e, launcherAdds, peerAdds, versusPeer, versusFloor, versusFloorUser32;
    for (int round = -warmup; round < rounds; ++round) {
        double directMs = WallMs(direct);
        double launcherMs = WallMs(launcher);
        double peerMs = WallMs(peer);
        double floorMs = WallMs(floor);
        double floorUser32Ms = WallMs(floorUser32);
        if (round < 0)
            continue;
        a.push_back(directMs);
        b.push_back(launcherMs);
        c.push_back(peerMs);
        d.push_back(floorMs);
        e.push_back(floorUser32Ms);
        launcherAdds.push_back(launcherMs - directMs);
        peerAdds.push_back(peerMs - directMs);
        versusPeer.push_back((launcherMs - directMs) / (peerMs - directMs));
        versusFloor.push_back((launcherMs - directMs) / floorMs);
        versusFloorUser32.push_back((launcherMs - directMs) / floorUser32Ms);
    }
    // A bare child starts in 8-12 ms on a calm machine and up to 50 ms on a contended one.
    std::printf("Start cost of a child that ends at once (median [25th 75th percentile] of %d rounds, %d warm-up; "
                "ms); regime: %s\n",
                rounds, warmup, Median(a) < 20 ? "calm" : "contended");
    PrintRow("(a) child started directly", a);
    PrintRow("(b) through launcher.exe", b);
    PrintRow("(c) through cmd /c start \"\" /wait", c);
    PrintRow("(d) floor: KERNEL32 + ADVAPI32", d);
    PrintRow("(e) floor: KERNEL32 + ADVAPI32 + USER32", e);
    PrintRow("launcher adds (b - a)", launcherAdds);
    PrintRow("start /wait adds (c - a)", peerAdds);
    PrintRow("(b - a)/(c - a), per round", versusPeer, "target <= 0.3");
    PrintRow("(b - a)/d, per round", versusFloor, "target <= 1.3");
    PrintRow("(b - a)/e, per round", versusFloorUser32);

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
