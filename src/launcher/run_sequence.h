// The launcher's run: narrow the library search, record the extras location,
// then run the child program; and the tail it hands on.
// The entry routine is the platform's WinMain, declared by <windows.h>.
#pragma once

#include "common/common.h"

// The command line less the program name (quoted or not) and the blanks after it.
ArgumentTail DeriveArgumentTail(const char* commandLine);
