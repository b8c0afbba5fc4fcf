// The launcher's run: narrow the library search, record the extras location,
// then run the child program.
// The entry routine is the platform's WinMain, declared by <windows.h>.
#pragma once

#include "common/common.h"

// The command line less the program name (quoted or not) and the blanks after it.
ArgumentTail DeriveArgumentTail(const char* commandLine);

// Libraries mapped by name later (USER32, COMCTL32 and what they pull in) are
// then sought in the system folder only, never beside the launcher or in the
// folder it was started from, where this Windows has the means. Not reported:
// the run goes on as before.
void NarrowLibrarySearch();
