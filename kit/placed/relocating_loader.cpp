// Runs launcher.exe, from this program's own folder, at a base other than
// its preferred one, to prove its relocations are complete. Wine maps a main
// program at its preferred base and does not relocate a program loaded as a
// library, so this loader maps it itself: sections in place, base relocations
// applied, imports resolved, section protections set, then a jump to its entry
// point. This program's own image sits at the launcher's preferred base, so
// the launcher cannot land there. The launcher then takes this process's
// command line as its own and ends it with its own exit status.
// Exit statuses of its own: 90 the launcher cannot be read or mapped at
// another base, 91 an import cannot be resolved, 92 the launcher returned.
#include <windows.h>

#include <string>
#include <vector>

// Through the wide interface: this folder's name may not fit the code page.
static std::vector<char> ReadLauncher()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.rfind(L'\\'));
    HANDLE file = CreateFileW((folder + L"\\launcher.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    std::vector<char> bytes(file == INVALID_HANDLE_VALUE ? 0 : GetFileSize(file, nullptr));
    DWORD read = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
    }
    bytes.resize(read);
    return bytes;
}

template <typename T>
static T* At(BYTE* image, DWORD offset)
{
    return reinterpret_cast<T*>(image + offset);
}

static void ApplyRelocations(BYTE* image, const IMAGE_NT_HEADERS32* headers)
{
    const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    DWORD delta = reinterpret_cast<DWORD>(image) - headers->OptionalHeader.ImageBase;
    for (DWORD offset = 0; offset < directory.Size;) {
        auto* block = At<IMAGE_BASE_RELOCATION>(image, directory.VirtualAddress + offset);
        auto* entries = reinterpret_cast<WORD*>(block + 1);
        DWORD count = (block->SizeOfBlock - sizeof *block) / sizeof(WORD);
        for (DWORD i = 0; i < count; ++i) {
            if (entries[i] >> 12 == IMAGE_REL_BASED_HIGHLOW)
                *At<DWORD>(image, block->VirtualAddress + (entries[i] & 0xFFF)) += delta;
        }
        offset += block->SizeOfBlock;
    }
}

static bool ResolveImports(BYTE* image, const IMAGE_NT_HEADERS32* headers)
{
    const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = At<IMAGE_IMPORT_DESCRIPTOR>(image, directory.VirtualAddress); library->Name != 0;
         ++library) {
        HMODULE module = LoadLibraryA(At<char>(image, library->Name));
        if (module == nullptr)
            return false;
        auto* names = At<IMAGE_THUNK_DATA32>(image, library->OriginalFirstThunk);
        auto* addresses = At<IMAGE_THUNK_DATA32>(image, library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            const char* name = IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)
                                   ? MAKEINTRESOURCEA(IMAGE_ORDINAL32(names->u1.Ordinal))
                                   : At<IMAGE_IMPORT_BY_NAME>(image, names->u1.AddressOfData)->Name;
            FARPROC function = GetProcAddress(module, name);
            if (function == nullptr)
                return false;
            addresses->u1.Function = reinterpret_cast<DWORD>(function);
        }
    }
    return true;
}

static DWORD ProtectionOf(DWORD characteristics)
{
    bool execute = characteristics & IMAGE_SCN_MEM_EXECUTE;
    bool write = characteristics & IMAGE_SCN_MEM_WRITE;
    if (execute)
        return write ? PAGE_EXECUTE_READWRITE : PAGE_EXECUTE_READ;
    return write ? PAGE_READWRITE : PAGE_READONLY;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::vector<char> file = ReadLauncher();
    if (file.size() < sizeof(IMAGE_DOS_HEADER))
        return 90;
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(file.data());
    auto* headers = reinterpret_cast<IMAGE_NT_HEADERS32*>(file.data() + dos->e_lfanew);
    const IMAGE_OPTIONAL_HEADER32& optional = headers->OptionalHeader;

    auto* image =
        static_cast<BYTE*>(VirtualAlloc(nullptr, optional.SizeOfImage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (image == nullptr || reinterpret_cast<DWORD>(image) == optional.ImageBase)
        return 90;
    CopyMemory(image, file.data(), optional.SizeOfHeaders);
    IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(headers);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i)
        CopyMemory(image + sections[i].VirtualAddress, file.data() + sections[i].PointerToRawData,
                   sections[i].SizeOfRawData);

    ApplyRelocations(image, headers);
    if (!ResolveImports(image, headers))
        return 91;
    DWORD previous;
    VirtualProtect(image, optional.SizeOfHeaders, PAGE_READONLY, &previous);
    for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i)
        VirtualProtect(image + sections[i].VirtualAddress, sections[i].Misc.VirtualSize,
                       ProtectionOf(sections[i].Characteristics), &previous);

    reinterpret_cast<void (*)()>(image + optional.AddressOfEntryPoint)();
    return 92;
}
