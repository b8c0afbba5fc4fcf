// Where a run keeps its journal of what it changes (run_journal.h). Not
// elevated, in %LOCALAPPDATA%\launcher-tests-record; elevated, in the
// elevated runs' folder, which only administrators and SYSTEM may change:
// checked before use, never adopted where someone else made or changed it,
// and held open for the run. Neither that folder nor the journal may be a link.
#pragma once

#include <string>

struct JournalPlace {
    bool elevated = false;       // an elevated run: its journal goes in the elevated runs' folder
    std::wstring elevatedHome;   // that folder
    bool checksAccessLists = false;  // a folder's owner and access list read as they are (not under Wine)
};

// Where the journal is kept.
std::wstring JournalPath();
// Where an elevated run writes its report: beside its journal, never in a
// folder a standard user may change. Empty for a run that is not elevated.
std::wstring ElevatedReportPath();
// Makes or checks the folder the journal is kept in, before anything else:
// elevated, one owned by Administrators or SYSTEM whose protected access list
// lets nobody else change it, held open for the run so that it cannot be
// renamed away. False, with why, where it is not such a folder.
bool OpenJournalHome(const JournalPlace& place, std::string& why);
// Closes it, and removes it where nothing is left in it.
void CloseJournalHome();
// A stopped run's journal is there: this run's kind's, or, for a run that is
// not elevated, an elevated run's (which it may not put back).
bool JournalLeft();
// The journal left is an elevated run's, and this run is not elevated.
bool JournalNeedsElevation();
