// The host's side of the sandbox runner: its checks before the start
// (sandbox_host.cpp), then one of its two ways to a sandbox and the wait
// for the run there: the sandbox's own command line, wsb (sandbox_wsb.cpp),
// where this Windows has one, and else a configuration file opened with
// WindowsSandbox.exe (sandbox_file.cpp).
#pragma once

#include "sandbox_runner/sandbox_runner.h"

// What a run in a sandbox is given.
struct SandboxRun {
    std::wstring kit;                 // mapped read-only
    std::wstring results;             // mapped writable; the marker and console come here
    std::wstring insideResults;       // the results folder as the sandbox shows it
    std::wstring insideRunner;        // sandbox_runner.exe as the sandbox shows it
    std::vector<std::wstring> suite;  // the arguments that go on to the suite
    ULONGLONG deadline;               // GetTickCount64's at the end of the whole wait, from the host's start
    std::string word;                 // the host's, which the run's marker must hold
};

// Milliseconds left of the run's whole wait, none once it is out.
DWORD MsLeft(const SandboxRun& run);

// The sandbox's configuration: the folders mapped, everything else off, and
// the logon command where one is given.
std::wstring Configuration(const SandboxRun& run, const std::wstring& logonCommand);
// How long the run may take, and how long a sandbox may take to come up
// and begin it, in minutes.
DWORD WaitMinutes();
DWORD StartMinutes();
// "1 minute", "10 minutes".
std::wstring InMinutes(DWORD minutes);
// The status the run's marker holds ("STATUS WORD" and a line end, nothing
// else), only where it holds the run's word: NotTheRunsWord where it does
// not, StatusUnreadable where it is not of that form; what to say then.
int MarkerStatus(const SandboxRun& run, std::wstring& say);
// A process of a sandbox runs, other than the one given (the program this
// started, which may stay with no sandbox behind it): only one sandbox may
// run at a time.
bool SandboxOpen(DWORD except = 0);

// wsb, the program given, where it is there and answers --version within
// what is left of the run's wait; empty where not.
std::wstring SandboxCommandLine(const std::wstring& wsb, const SandboxRun& run);
// Runs the kit with wsb: refuses while a sandbox runs, starts one under an
// id chosen first, runs the inside half in it with wsb exec, stops it
// however the run ends that this program sees (Ctrl+C and a closed console
// too): the status, and what to say. Where wsb answers what this does not
// read, nothing goes on (once any sandbox it may have made is stopped).
int RunWithWsb(const std::wstring& wsb, const SandboxRun& run, std::wstring& say);
// Starts WindowsSandbox.exe with the configuration, the inside half as its
// logon command, and waits for the run's status as long as a sandbox is
// there to write it: the status, and what to say.
int RunWithWindowsSandbox(const std::wstring& sandbox, const SandboxRun& run, std::wstring& say);
