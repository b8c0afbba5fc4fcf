// What the launcher's three parts share: the Windows API in its 8-bit form,
// the argument tail, the error box and the way to USER32.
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
