// Stands in for a stranger's DLL left beside the launcher, placed as
// version.dll, a library that Wine's USER32 imports. It exports the three
// functions USER32 takes from it (they fail, as for a file without version
// data), so a program that maps it runs on. Whenever a process maps it, it
// appends that process's program path to planted-library-mapped.txt in its
// own folder: the mark the suite looks for.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static const char MarkName[] = "planted-library-mapped.txt";

static void LeaveMark(HINSTANCE self)
{
    char mark[MAX_PATH + sizeof MarkName], program[MAX_PATH + 2];
    DWORD length = GetModuleFileNameA(self, mark, MAX_PATH);
    while (length > 0 && mark[length - 1] != '\\')
        --length;
    lstrcpyA(mark + length, MarkName);
    DWORD programLength = GetModuleFileNameA(nullptr, program, MAX_PATH);
    lstrcpyA(program + programLength, "\r\n");
    HANDLE file = CreateFileA(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, program, programLength + 2, &written, nullptr);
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
