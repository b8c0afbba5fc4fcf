// Starts the child program with "/a" and the argument tail, and holds the
// launcher until the child has ended.
#pragma once

#include "common/common.h"

enum class LaunchAttempt { Primary, Fallback, None };

// What the launch hands to the wait. The wait closes the process handle.
struct ChildLaunch {
    LaunchAttempt attempt;
    HANDLE process;            // meaningful unless attempt is None
    DWORD savedPriorityClass;  // the launcher's class before the first attempt
};

// How the run ended; the launcher's exit status.
enum ChildRunStatus {
    ChildEnded = 0,
    ChildNotStarted = 1,
    ChildWaitFailed = 2,
};

ChildRunStatus RunChildProgram(ArgumentTail tail);

// Tries the primary command, then the fallback; a refusal is silent.
ChildLaunch LaunchChildProgram(ArgumentTail tail);

// Waits for the launched child, restores the priority class where it was
// lowered and closes the process handle.
ChildRunStatus WaitForChildProgram(ChildLaunch launch);

// Removes and dispatches every message queued for this thread.
void PumpPendingMessages();
