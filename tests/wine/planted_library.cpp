// Stands in for a stranger's DLL left beside the launcher, placed as
// version.dll and zlib1.dll, libraries that Wine 8's and Wine 10's USER32
// import. It exports the functions USER32 takes from them (they fail, as for
// a file without version data, or data zlib cannot read), so a program
// that maps it runs on. Whenever a process maps it, it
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

// zlib's, as Wine 10's USER32 imports them (for icons in PNG form): each fails.
const int ZStreamError = -2;
extern "C" __declspec(dllexport) unsigned long adler32(unsigned long, const unsigned char*, unsigned)
{
    return 1;
}
extern "C" __declspec(dllexport) unsigned long crc32(unsigned long, const unsigned char*, unsigned)
{
    return 0;
}
extern "C" __declspec(dllexport) int deflate(void*, int)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int deflateEnd(void*)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int deflateInit2_(void*, int, int, int, int, int, const char*, int)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int deflateReset(void*)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int inflate(void*, int)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int inflateEnd(void*)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int inflateInit2_(void*, int, const char*, int)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int inflateReset(void*)
{
    return ZStreamError;
}
extern "C" __declspec(dllexport) int inflateReset2(void*, int)
{
    return ZStreamError;
}
