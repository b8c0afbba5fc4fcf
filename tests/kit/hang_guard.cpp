// The hang guard's length, from LAUNCHER_TEST_HANG_GUARD_SECONDS.
#include "hang_guard.h"

#include <cstdlib>

DWORD HangGuardMs()
{
    static const DWORD guard = [] {
        const char* seconds = std::getenv("LAUNCHER_TEST_HANG_GUARD_SECONDS");
        unsigned long set = seconds != nullptr ? std::strtoul(seconds, nullptr, 10) : 0;
        return static_cast<DWORD>((set > 0 ? set : 150) * 1000);
    }();
    return guard;
}
