#include "common/common.h"

static const char Kernel32Name[] = "KERNEL32.DLL";

// Looked up, not imported: Windows 95, 98, Me, NT 4.0, 2000 and XP before SP1 have neither.
template <typename Function>
static Function Kernel32Function(const char* name)
{
    return TypedFunction<Function>(GetProcAddress(GetModuleHandleA(Kernel32Name), name));
}

void NarrowLibrarySearch()
{
    auto setDefaultDllDirectories = Kernel32Function<decltype(&SetDefaultDllDirectories)>("SetDefaultDllDirectories");
    if (setDefaultDllDirectories != nullptr) {
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
        return;
    }
    // Without it (XP SP1 to 7 without KB2533623) the working folder at least leaves the search.
    auto setDllDirectory = Kernel32Function<decltype(&SetDllDirectoryA)>("SetDllDirectoryA");
    if (setDllDirectory != nullptr)
        setDllDirectory("");
}

// SetDllDirectoryA where NarrowLibrarySearch had to use it: the DLL directory
// is the one narrowing that the programs this process starts inherit.
static decltype(&SetDllDirectoryA) InheritedNarrowing()
{
    if (Kernel32Function<decltype(&SetDefaultDllDirectories)>("SetDefaultDllDirectories") != nullptr)
        return nullptr;
    return Kernel32Function<decltype(&SetDllDirectoryA)>("SetDllDirectoryA");
}

void WidenLibrarySearchForTheChild()
{
    auto setDllDirectory = InheritedNarrowing();
    if (setDllDirectory != nullptr)
        setDllDirectory(nullptr);
}

void NarrowLibrarySearchAfterTheChild()
{
    auto setDllDirectory = InheritedNarrowing();
    if (setDllDirectory != nullptr)
        setDllDirectory("");
}
