#include "launcher/run_sequence.h"

static const char Kernel32Name[] = "KERNEL32.DLL";

void NarrowLibrarySearch()
{
    // Looked up, not imported: Windows 95, 98, Me, NT 4.0 and 2000 have neither.
    HMODULE kernel32 = GetModuleHandleA(Kernel32Name);
    auto setDefaultDllDirectories =
        TypedFunction<decltype(&SetDefaultDllDirectories)>(GetProcAddress(kernel32, "SetDefaultDllDirectories"));
    if (setDefaultDllDirectories != nullptr) {
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
        return;
    }
    // Without it (XP SP1 to 7 without KB2533623) the working folder at least leaves the search.
    auto setDllDirectory = TypedFunction<decltype(&SetDllDirectoryA)>(GetProcAddress(kernel32, "SetDllDirectoryA"));
    if (setDllDirectory != nullptr)
        setDllDirectory("");
}
