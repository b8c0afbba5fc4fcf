// A stand-in for the few Windows API declarations the launcher uses, so that
// its sources build and run on the host. Types, constants and calls are as the
// launcher relies on them; the calls are recorded and scripted by stand_in.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef std::size_t SIZE_T;
typedef DWORD REGSAM;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* HANDLE;
typedef void* HLOCAL;
typedef struct HKEY__* HKEY;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef intptr_t (*FARPROC)();

struct SECURITY_ATTRIBUTES;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

struct POINT {
    LONG x, y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define ERROR_SUCCESS 0L
#define ERROR_ACCESS_DENIED 5L
#define REG_OPTION_NON_VOLATILE 0x0u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define REG_SZ 1u
#define MB_OK 0x0u
#define MB_ICONERROR 0x10u
#define CREATE_NEW_PROCESS_GROUP 0x200u
#define CREATE_SEPARATE_WOW_VDM 0x800u
#define CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define NORMAL_PRIORITY_CLASS 0x20u
#define IDLE_PRIORITY_CLASS 0x40u
#define HIGH_PRIORITY_CLASS 0x80u
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x0u
#define WAIT_TIMEOUT 0x102u
#define WAIT_FAILED 0xFFFFFFFFu
#define PM_REMOVE 0x1u
#define WM_QUIT 0x12u
#define WM_TIMER 0x113u
#define WM_USER 0x400u
#define LMEM_FIXED 0x0u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x800u
#define SW_SHOWDEFAULT 10
#define MAX_PATH 260

// KERNEL32
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
HANDLE GetCurrentProcess();
DWORD GetPriorityClass(HANDLE process);
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, SECURITY_ATTRIBUTES* processAttributes,
                    SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, LPCSTR currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation);
DWORD GetVersion();
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
BOOL CloseHandle(HANDLE handle);
BOOL IsDBCSLeadByte(BYTE testChar);
int lstrlenA(LPCSTR text);
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
HMODULE GetModuleHandleA(LPCSTR moduleName);
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procedureName);
// Not on every Windows: reached through GetProcAddress.
BOOL SetDefaultDllDirectories(DWORD directoryFlags);
BOOL SetDllDirectoryA(LPCSTR pathName);

// ADVAPI32
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                     SECURITY_ATTRIBUTES* securityAttributes, HKEY* result, DWORD* disposition);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegFlushKey(HKEY key);
LONG RegCloseKey(HKEY key);

// USER32, reached through GetProcAddress
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);

// The program's own entry routine, as the platform declares it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandTail, int showState);
