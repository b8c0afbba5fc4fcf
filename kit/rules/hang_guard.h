// How long the run waits for what it expects before it gives up: 150
// seconds, long enough for an antivirus's first look at a new program (about
// two minutes), or LAUNCHER_TEST_HANG_GUARD_SECONDS (kit_settings.h). No
// timing is checked.
#pragma once

#include <windows.h>

DWORD HangGuardMs();

// Polls until the condition holds or the hang guard runs out.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (DWORD waited = 0; waited < HangGuardMs(); waited += 20) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}
