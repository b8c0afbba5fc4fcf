// The process entry point: the launcher links no C runtime, so it derives its
// own argument tail, calls WinMain and ends the process itself.
#include "launcher/argument_tail.h"

extern "C" void WinMainCRTStartup()
{
    // WinMain's signature is the platform's; the tail is only ever read.
    char* tail = const_cast<char*>(DeriveArgumentTail(GetCommandLineA()));
    ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, tail, SW_SHOWDEFAULT)));
}
