// The wait for a key before a console window closes.
#include "windows/console_window.h"

#include "windows/kit_settings.h"

#include <windows.h>

#include <cstdio>

void WaitForAKeyWhereTheWindowCloses()
{
    if (!KitSetting(L"LAUNCHER_TEST_NO_PAUSE").empty())
        return;
    // Someone may be at the screen only where this program's window station
    // has one (not a service's, nor a task's run with nobody logged on).
    // The console's own window is no sign: a terminal's is hidden.
    USEROBJECTFLAGS station = {};
    DWORD attached[3];
    DWORD count = GetConsoleProcessList(attached, 3);
    if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &station, sizeof station, nullptr)
        || (station.dwFlags & WSF_VISIBLE) == 0 || count == 0 || count > 2)
        return;
    // The console's own input, whatever the standard input was made.
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE)
        return;
    // Only a key pressed once it is asked for.
    FlushConsoleInputBuffer(input);
    std::printf("Press any key to close this window.\n");
    std::fflush(stdout);
    INPUT_RECORD event = {};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &event, 1, &read) && !(event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown))
        ;
    CloseHandle(input);
}
