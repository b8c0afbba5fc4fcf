#include "common/common.h"

static const char User32Name[] = "USER32.DLL";
static const char CommonControlsName[] = "COMCTL32.DLL";
static const char ErrorBoxTitle[] = "Error";

// Maps the library on first use and keeps it; null if it cannot be had.
static HMODULE MappedLibrary(const char* name)
{
    HMODULE library = GetModuleHandleA(name);
    return library != nullptr ? library : LoadLibraryA(name);
}

FARPROC FindUser32Function(const char* name)
{
    HMODULE user32 = MappedLibrary(User32Name);
    return user32 == nullptr ? nullptr : GetProcAddress(user32, name);
}

void ShowErrorBox(const char* text)
{
    // The manifest's common controls 6 gives the box that library's button
    // class, which Windows XP registers only once the library is loaded.
    MappedLibrary(CommonControlsName);
    auto messageBox = User32Function<decltype(&MessageBoxA)>("MessageBoxA");
    if (messageBox != nullptr)
        messageBox(nullptr, text, ErrorBoxTitle, MB_OK | MB_ICONERROR);
}
