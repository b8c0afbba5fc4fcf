// The floor of the start-cost benchmark: a program of the launcher's own kind
// (GUI subsystem, no C runtime, KERNEL32, ADVAPI32 and USER32 loaded) that
// does nothing and ends.
#include <windows.h>

extern "C" void WinMainCRTStartup()
{
    // Never true: it only makes the loader map ADVAPI32 and USER32, as for the launcher.
    if (GetVersion() == 0) {
        RegCloseKey(nullptr);
        MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    }
    ExitProcess(0);
}
