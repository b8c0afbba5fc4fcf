// Programs and their windows as the kit sees them: why Windows refused to
// start one, whether this one is elevated, where it finds its libraries, a
// job ending what it starts with it, and another program's error boxes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// "error 1260 (...)": a refused start's code, with the cause where it is telling.
std::string StartError(DWORD error);
// Starts the program suspended in the folder given and ends it at once,
// waiting at most waitMs for that: why Windows refuses to start it
// (StartError), or empty where it starts.
std::string StartRefused(const std::string& program, const std::string& folder, DWORD waitMs);
// The process, a 32-bit one, runs under WOW64 on 64-bit Windows.
bool RunsUnderWow64(HANDLE process);
// This program runs elevated: it may write below the Windows folder and
// Program Files.
bool IsElevated();
// The same, false where the token cannot tell (GetLastError says why).
bool ReadElevation(bool& elevated);
// From now on this program finds a library loaded by name, and what a
// library needs, only in System32, not in its own folder, which is wherever
// the user unzipped the kit. Without SetDefaultDllDirectories (Windows 7
// without KB2533623) the working folder at least leaves the search.
void NarrowLibrarySearch();
// Puts this program in a job that ends every program in it when this one
// ends, however it ends: what it starts from then on is in the job from its
// first instruction. Nothing changes where it cannot: before Windows 8, a
// program already in a job cannot join another.
void JoinJobEndingWithThisProcess();

struct ErrorBox {
    HWND window = nullptr;
    std::string text;
};

// The process's top-level windows titled "Error" of the dialog class, with their text.
std::vector<ErrorBox> ErrorBoxesOf(DWORD processId);
