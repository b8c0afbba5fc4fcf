// The floors of the start-cost benchmark: programs of the launcher's own kind
// (GUI subsystem, no C runtime) that do nothing and end. floor.exe maps what
// the launcher maps at load, KERNEL32 and ADVAPI32; floor_user32.exe maps
// USER32 too, as the launcher did before it loaded USER32 only when needed.
#include <windows.h>

extern "C" void WinMainCRTStartup()
{
    // Never true: it only makes the loader map the libraries, as for the launcher.
    if (GetVersion() == 0) {
        RegCloseKey(nullptr);
#ifdef FLOOR_MAPS_USER32
        MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
#endif
    }
    ExitProcess(0);
}
