// What this machine can show, decided at run time in one place, so that the
// suite runs on any Windows and skips, with its reason, what cannot be shown
// there. Under Wine (NTDLL exports wine_get_version) the suite also stages
// what only Wine can: per-program Windows versions and library overrides.
// LAUNCHER_TEST_AS_WINDOWS=1 makes a Wine run take the Windows branch, so the
// skips can be tried under Wine too.
#pragma once

#include "rules/run_journal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ThisMachine {
    bool wine;                   // under Wine, and not told to act as Windows
    bool sixtyFourBit;           // 64-bit Windows: this 32-bit suite runs under WOW64
    bool runsX64Programs;        // the 64-bit helpers run here (not on Windows 10 on ARM64)
    bool elevated;               // may write below the Windows folder and Program Files
    bool launcherUtf8;           // the launcher's request for UTF-8 as its ANSI code page is honoured
    bool searchesWorkingFolder;  // CreateProcess looks for a program in the working folder
    bool plantedLibrary;         // under Wine, with the planted library staged beside the suite
    bool keepsFileAccessLists;   // not Wine, which shows a file an access list made up from its Unix mode
    UINT ansiCodePage;           // the system's
};

const ThisMachine& Machine();

// The folder the run's work folder is made in, with its trailing backslash:
// not elevated, in LAUNCHER_TEST_WORK_FOLDER where set (for a folder that
// application control lets programs start from), else the user's folder for
// temporary files; elevated, in ElevatedHome(), in ProgramData on the system
// drive, a folder only administrators and SYSTEM may change, whatever the
// environment says. As this 8-bit program can name it: exactly in the
// ANSI code page, or else by its short form. Empty where neither names it
// exactly (a name outside the code page on a volume without short names).
std::string WorkFolderParent();
// The elevated runs' folder, as above: where they keep their work folders
// and records.
std::wstring ElevatedHome();
// Elevated, one line naming the variables an unelevated run takes its
// folders from that are set here, and saying why they are not used; empty
// where none is set, or not elevated.
std::string IgnoredWhileElevated();
// Program Files as Windows names it to this 32-bit program (the x86 one
// under WOW64), and the x86 one as 64-bit programs see it: from the
// registry, not from the environment.
std::wstring ProgramFilesFolder();
std::wstring ProgramFilesX86Folder();
// The system's own folders, as a PATH: all an elevated run lets the
// launchers it starts search for their child.
std::wstring SystemSearchPath();

// Wine's settings for one program, by its file name: the Windows version it
// is told, and the libraries it takes as native copies (DllOverrides); each
// written down in the run's journal first, and put back after the row.
// Skips the row where the key has appeared since the run started.
void SetWineSetting(const std::string& program, const std::string& subKey, const char* name,
                    const std::string& value);
// Nothing for an empty version: the prefix's own, an NT one.
void SetLauncherWindowsVersion(const std::string& version);
// All that rows may change on this machine, and so all its record may name.
RunReach TheRunsReach();

// Why a row is skipped where it cannot be shown. Every skip reason of the
// suite opens with a short name of its own, then its sentence
// ("code-page-932: needs ..."): the expected results in kit/results name
// rows and reasons by that name alone, so a sentence is written here once.
extern const char OnlyUnderWineVersions[];
extern const char OnlyWithThePlantedLibrary[];
extern const char OnlyWithALibraryBesideTheSuite[];
extern const char OnlyOn64BitWindows[];
extern const char OnlyWithX64Programs[];
extern const char OnlyElevated[];
extern const char OnlyWithUtf8Launcher[];
extern const char OnlyWhereTheWorkingFolderIsSearched[];
extern const char OnlyInCodePage932[];
extern const char OnlyInCodePage1252[];
extern const char OnlyWithSystemFolders[];
extern const char ExtrasKeyIsTheMachines[];

// Skips the running row, with its reason, unless the condition holds.
#define SKIP_UNLESS(condition, reason) \
    if (!(condition))                  \
    GTEST_SKIP() << (reason)

// A change someone else made to what a row uses once the run had begun: the
// row skipped for it did not test the launcher, so such a run is no pass.
struct ChangeDuringTheRun {
    std::string row;     // GROUP.ROW
    std::string change;  // the row's skip reason
};
const std::vector<ChangeDuringTheRun>& ChangesDuringTheRun();
// Notes the running row as skipped for the change, which it gives back.
std::string NoteChangeDuringTheRun(const std::string& change);

// Skips the running row for a change made during the run, noting it.
#define SKIP_FOR_A_CHANGE(change) GTEST_SKIP() << NoteChangeDuringTheRun(change)
