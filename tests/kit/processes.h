// Programs and their windows as the kit sees them: why Windows refused to
// start one, whether this one is elevated, a job whose programs end with this
// one, and another program's error boxes.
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
// A job whose programs all end when this program ends, however it ends: its
// last handle goes with it. Null where it cannot be made. Before Windows 8 a
// program cannot join it where this one runs in a job already.
HANDLE JobEndingWithThisProcess();

struct ErrorBox {
    HWND window = nullptr;
    std::string text;
};

// The process's top-level windows titled "Error" of the dialog class, with their text.
std::vector<ErrorBox> ErrorBoxesOf(DWORD processId);
