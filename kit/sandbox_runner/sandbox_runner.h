// What both sides of the sandbox runner share: the files the logon command
// leaves in the results folder, the statuses of its own, and plain helpers
// for files, output and command lines.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

const wchar_t MarkerName[] = L"complete.txt";          // holds the run's status and the host's word
const wchar_t ConsoleName[] = L"console.txt";          // the suite's output

enum Status : int {
    NoSandboxHere = 3,
    AnotherSandboxOpen = 4,
    RunNotFinished = 5,
    NothingStarted = 6,
    NoSandboxCameUp = 7,
    ClosedWithoutStatus = 8,
    StatusUnreadable = 9,
    NotInASandbox = 10,
    NeverRanTheKit = 11,
    FoldersRefused = 12,
    NoStatusAfterExec = 13,
    RefusedElevated = 14,
    NotTheRunsWord = 15,
    // 16 is the suite's own
    SandboxMayRun = 17
};

// One line for the user: whole, in any script, on a console; as UTF-8 where
// the output is redirected.
void Say(const std::wstring& line);
std::wstring Error(DWORD code);
bool Exists(const std::wstring& path);
// The arguments as one command line, each as CommandLineToArgvW and the C
// runtime read it back, and as cmd reads it: quoted where cmd would act on it.
std::wstring CommandLine(const std::vector<std::wstring>& arguments);
bool WriteWhole(const std::wstring& path, const std::string& bytes);
// Start-up information giving a program these standard handles, its errors going with its output.
STARTUPINFOW StandardHandles(HANDLE input, HANDLE output);
std::string ReadWhole(const std::wstring& path);

// On the host: runs the kit in a sandbox and waits for its status.
int OnTheHost(const std::vector<std::wstring>& arguments);
// In the sandbox: runs the kit and leaves its output and status in RESULTS;
// as its logon command, then shuts the sandbox down (run by wsb exec, the
// host stops it).
// The marker holds "STATUS WORD", WORD the host's, given on the inside
// half's command line, which no other user can read.
int InTheSandbox(const std::wstring& results, const std::string& word, const std::vector<std::wstring>& arguments,
                 bool shutDown);
