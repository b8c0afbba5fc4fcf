// What the launcher's three parts share: the Windows API in its 8-bit form,
// the argument tail, the error box, the way to USER32 and the library search.
#pragma once

#include <windows.h>

// The launcher's command line after its own program name and the blanks that
// follow it. Passed on to the child byte for byte, never written to.
typedef const char* ArgumentTail;

// A modal error box titled "Error"; returns once the user dismisses it, or
// at once if USER32 cannot be had.
void ShowErrorBox(const char* text);

// USER32 is mapped only when a box or a poll first needs it, so a run that
// shows nothing costs no more than a bare process start. Null when USER32 or
// the function cannot be had.
FARPROC FindUser32Function(const char* name);

// A function looked up by name, typed as the platform declares it:
// TypedFunction<decltype(&MessageBoxA)>(found).
template <typename Function>
Function TypedFunction(FARPROC found)
{
    // Through the generic function type, which converts to any other.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// User32Function<decltype(&MessageBoxA)>("MessageBoxA").
template <typename Function>
Function User32Function(const char* name)
{
    return TypedFunction<Function>(FindUser32Function(name));
}

// Libraries mapped by name later (USER32, COMCTL32 and what they pull in) are
// then sought in the system folder only, never beside the launcher or in the
// folder it was started from, where this Windows has the means. Not reported:
// the run goes on as before.
void NarrowLibrarySearch();

// Around each start of the child: where the narrowing is one the child would
// inherit (the DLL directory, on XP SP1 to 7 without KB2533623), the default
// search is put back just before and narrowed again right after, so the child
// gets Windows' default search, not the launcher's narrowing.
void WidenLibrarySearchForTheChild();
void NarrowLibrarySearchAfterTheChild();
