// Where the run's journal is kept, and the checks on that folder.
#include "rules/journal_home.h"

#include "windows/files.h"
#include "windows/registry.h"
#include "windows/text.h"

#include <sddl.h>

namespace {

// Picks the folder and file name for a run's journal, by whether the run is elevated, and holds
// that folder open while the run lasts. OpenJournalHome stores the given place in a static that
// the path functions and the questions about a leftover journal read, so it has to come first;
// CloseJournalHome ends the hold. The place's elevatedHome matters to a run that is not elevated
// too, since that is where it looks for an elevated run's journal.
JournalPlace& Place()
{
    static JournalPlace place;
    return place;
}

// Elevated: full control for SYSTEM and Administrators, inherited by all
// that is made in it; every user may list it (to see that an elevated run's
// journal is there), nothing more.
const wchar_t ElevatedHomeAccess[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;AU)";

HANDLE& HeldHome()
{
    static HANDLE held = INVALID_HANDLE_VALUE;
    return held;
}

std::wstring JournalHome()
{
    if (Place().elevated)
        return Place().elevatedHome;
    wchar_t folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    // A length of MAX_PATH or more is the size needed, not a text copied; zero means unset or
    // empty.
    if (length == 0 || length >= MAX_PATH)
        return L"";
    return std::wstring(folder, length) + L"\\launcher-tests-record";
}

// An elevated run's journal, by user: several may share the elevated runs' folder.
std::wstring ElevatedJournalPath()
{
    std::wstring home = Place().elevatedHome;
    return home.empty() ? home : home + L"\\record-" + Wide(CurrentUserSid()) + L".txt";
}

// Refused access counts as there, so that a journal this user may not look at is not taken for
// none.
bool ThereOrHidden(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

std::wstring ElevatedReportPath()
{
    std::wstring home = Place().elevatedHome;
    return !Place().elevated || home.empty() ? L"" : home + L"\\report-" + Wide(CurrentUserSid()) + L".xml";
}

// Both forms of the path end in ".txt", which SetAsideJournal relies on when it cuts off four
// characters.
std::wstring JournalPath()
{
    if (Place().elevated)
        return ElevatedJournalPath();
    return JournalHome().empty() ? L"" : JournalHome() + L"\\record.txt";
}

bool OpenJournalHome(const JournalPlace& place, std::string& why)
{
    Place() = place;
    std::wstring home = JournalHome();
    if (home.empty()) {
        why = Place().elevated ? "the elevated runs' folder cannot be named from the Windows folder's drive"
                                 : "LOCALAPPDATA names no folder for the run's record";
        return false;
    }
    SECURITY_ATTRIBUTES adminsOnly = {sizeof adminsOnly, nullptr, FALSE};
    if (Place().elevated
        && !ConvertStringSecurityDescriptorToSecurityDescriptorW(ElevatedHomeAccess, SDDL_REVISION_1,
                                                                 &adminsOnly.lpSecurityDescriptor, nullptr)) {
        why = "cannot make an access list: error " + std::to_string(GetLastError());
        return false;
    }
    // The result is not looked at: a folder already there makes this fail and keeps its own access
    // list, so the checks on the opened handle decide for new and old folders alike.
    CreateDirectoryW(home.c_str(), adminsOnly.lpSecurityDescriptor != nullptr ? &adminsOnly : nullptr);
    LocalFree(adminsOnly.lpSecurityDescriptor);
    // Held without sharing deletion for the run: nobody may rename it away
    // and put another folder, or a link, in its place meanwhile.
    HANDLE held = CreateFileW(home.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        why = "cannot open " + Ansi(home) + ": error " + std::to_string(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    std::string wrong;
    // FILE_FLAG_OPEN_REPARSE_POINT opened a link itself rather than its target, so the handle's
    // attributes show it.
    if (IsLink(home) || !GetFileInformationByHandle(held, &information)
        || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        wrong = "it is a link, or not a folder";
    else if (Place().elevated && Place().checksAccessLists)
        wrong = WhyOthersMayChange(held);
    if (!wrong.empty()) {
        CloseHandle(held);
        why = Ansi(home) + " is not a folder a run made: " + wrong + ". A run never adopts it: see who made it, and "
              + (Place().elevated ? "remove it from an elevated prompt" : "remove it or name another place in "
                                                                           "LAUNCHER_TEST_WORK_FOLDER");
        return false;
    }
    HeldHome() = held;
    return true;
}

void CloseJournalHome()
{
    if (HeldHome() == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(HeldHome());
    HeldHome() = INVALID_HANDLE_VALUE;
    // Comes after the close, as the held handle would stop the removal. Windows removes only an
    // empty folder, so a journal or report still in it keeps it.
    RemoveDirectoryW(JournalHome().c_str());
}

bool JournalLeft()
{
    return ThereOrHidden(JournalPath()) || JournalNeedsElevation();
}

// An elevated run gets false here even when such a journal exists; JournalLeft still reports it
// through JournalPath.
bool JournalNeedsElevation()
{
    return !Place().elevated && ThereOrHidden(ElevatedJournalPath());
}
