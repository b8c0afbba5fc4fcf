// The host's side of the sandbox runner, shared by its two ways to a
// sandbox: the sandbox's own command line, wsb (sandbox_wsb.cpp), where
// this Windows has one, and else a configuration file opened with
// WindowsSandbox.exe (sandbox_host.cpp).
#pragma once

#include "sandbox_runner.h"

// What a run in a sandbox is given.
struct SandboxRun {
    std::wstring kit;                 // mapped read-only
    std::wstring results;             // mapped writable; the marker and console come here
    std::wstring insideResults;       // the results folder as the sandbox shows it
    std::wstring insideRunner;        // sandbox_runner.exe as the sandbox shows it
    std::vector<std::wstring> suite;  // the arguments that go on to the suite
};

// The sandbox's configuration: the folders mapped, everything else off, and
// the logon command where one is given.
std::wstring Configuration(const SandboxRun& run, const std::wstring& logonCommand);
// How long the run may take, and how long a sandbox may take to come up
// and begin it, in minutes.
DWORD WaitMinutes();
DWORD StartMinutes();
// "1 minute", "10 minutes".
std::wstring InMinutes(DWORD minutes);
// The status a marker holds: digits and a line end, nothing else.
int MarkerStatus(const std::string& text);

// wsb.exe in the folders (a list as PATH gives one); empty where not there.
std::wstring WsbIn(const std::wstring& folders);
// The same, where it answers --version within seconds.
std::wstring SandboxCommandLine(const std::wstring& folders);
// Runs the kit with wsb: refuses while a sandbox runs, starts one, runs the
// inside half in it with wsb exec, stops it however the run ends, and says
// what it found. Where wsb answers what this does not read, or fails before
// a sandbox started, returns -1, with why in fallBack.
int RunWithWsb(const std::wstring& wsb, const SandboxRun& run, std::wstring& fallBack);
