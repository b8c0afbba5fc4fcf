// Stands in for a stranger's DLL left beside the launcher, placed as
// version.dll, a library that Wine's USER32 imports. It exports the three
// functions USER32 takes from it (they fail, as for a file without version
// data), so a program that maps it runs on. Whenever a process maps it, it
// appends that process's program path to planted-library-mapped.txt in its
// own folder: the mark the suite looks for.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static const wchar_t MarkName[] = L"planted-library-mapped.txt";

// Through the wide interface, so any folder name will do; the program's path
// is written in UTF-8.
static void LeaveMark(HINSTANCE self)
{
    wchar_t mark[MAX_PATH + sizeof MarkName / sizeof *MarkName], program[MAX_PATH];
    DWORD length = GetModuleFileNameW(self, mark, MAX_PATH);
    while (length > 0 && mark[length - 1] != L'\\')
        --length;
    lstrcpyW(mark + length, MarkName);
    char line[MAX_PATH * 3 + 2];
    int lineLength = WideCharToMultiByte(CP_UTF8, 0, program, static_cast<int>(GetModuleFileNameW(nullptr, program, MAX_PATH)),
                                         line, MAX_PATH * 3, nullptr, nullptr);
    lstrcpyA(line + lineLength, "\r\n");
    HANDLE file = CreateFileW(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, line, static_cast<DWORD>(lineLength + 2), &written, nullptr);
    CloseHandle(file);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        LeaveMark(self);
    return TRUE;
}

extern "C" __declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(const wchar_t*, DWORD* handle)
{
    if (handle != nullptr)
        *handle = 0;
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
}

extern "C" __declspec(dllexport) BOOL WINAPI GetFileVersionInfoW(const wchar_t*, DWORD, DWORD, void*)
{
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
}

extern "C" __declspec(dllexport) BOOL WINAPI VerQueryValueW(const void*, const wchar_t*, void**, UINT*)
{
    return FALSE;
}
