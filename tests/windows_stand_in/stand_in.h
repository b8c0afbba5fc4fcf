// The test side of the platform stand-in: what the next calls will return,
// and the record of every call made, with its arguments as text.
#pragma once

#include <windows.h>

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace stand_in {

// One call to the platform, its arguments named and rendered as text:
// strings as they stand, "NULL" for a null pointer, numbers in hex.
struct Call {
    std::string function;
    std::vector<std::pair<std::string, std::string>> arguments;
    bool made = true;  // false for a call that was looked for and never made

    // The argument's text; a missing name fails the calling test.
    std::string Argument(const std::string& name) const;
};

// One wait on the child: what it returns, and the thread messages that
// arrive while it lasts.
struct WaitStep {
    DWORD result;
    std::vector<UINT> arrivingMessages;
};

// What the platform will do. Reset() restores these defaults.
struct Script {
    std::string currentDirectory = "C:\\Games\\Torb";
    bool currentDirectoryFails = false;
    LONG createKeyResult = ERROR_SUCCESS;
    LONG setValueResult = ERROR_SUCCESS;
    bool allocationFails = false;
    // Programs process creation finds by the first blank-delimited token.
    std::set<std::string> programs = {"ovd-temp-pak-wx905.exe", "pakwx905.EXE"};
    size_t commandLengthLimit = 32766;  // longer commands are refused
    DWORD priorityClass = NORMAL_PRIORITY_CLASS;
    DWORD version = 0x23F00206;  // an NT family value
    std::deque<WaitStep> waits;  // once used up, every wait sees the child ended
    std::deque<UINT> queuedMessages;
    std::set<BYTE> leadBytes;
    // Libraries LoadLibraryA can map (KERNEL32 is always mapped), and
    // functions GetProcAddress cannot find, as on an older Windows.
    std::set<std::string> libraries = {"USER32.DLL", "COMCTL32.DLL"};
    std::set<std::string> missingFunctions;
};

Script& script();
void Reset();
// Starts the record afresh; scripts and whatever is held stay as they are.
void ClearCalls();

// The pseudo-handle GetCurrentProcess returns, and how a pointer is rendered.
extern HANDLE const OwnProcess;
std::string PointerText(const void* pointer);

const std::vector<Call>& Calls();
std::vector<std::string> CallNames();
std::vector<Call> CallsTo(const std::string& function);
// The index-th call (from 0) to the function. A call never made fails the
// calling test with a message, and reads as one with no arguments.
Call CallTo(const std::string& function, size_t index = 0);

// Handles, keys and memory obtained and not yet released, and releases of
// things never obtained (or released twice).
std::set<void*> Unreleased();
std::vector<std::string> BadReleases();

}  // namespace stand_in
