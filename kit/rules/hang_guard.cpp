// The hang guard's length, from LAUNCHER_TEST_HANG_GUARD_SECONDS.
#include "rules/hang_guard.h"

#include "windows/kit_settings.h"

#include <cwchar>

// Reads the setting once, on the first call, and keeps it; zero or text without a leading number
// gives 150000 ms.
DWORD HangGuardMs()
{
    static const DWORD guard = [] {
        unsigned long set = std::wcstoul(KitSetting(L"LAUNCHER_TEST_HANG_GUARD_SECONDS").c_str(), nullptr, 10);
        return static_cast<DWORD>((set > 0 ? set : 150) * 1000);
    }();
    return guard;
}
