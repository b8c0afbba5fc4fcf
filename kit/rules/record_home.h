// Where a run keeps its record of what it changes (run_record.h). Not
// elevated, in %LOCALAPPDATA%\launcher-tests-record; elevated, in the
// elevated runs' folder, which only administrators and SYSTEM may change:
// checked before use, never adopted where someone else made or changed it,
// and held open for the run. Neither that folder nor the record may be a link.
#pragma once

#include <string>

struct RecordPlace {
    bool elevated = false;       // an elevated run: its record goes in the elevated runs' folder
    std::wstring elevatedHome;   // that folder
    bool checksAccessLists = false;  // a folder's owner and access list read as they are (not under Wine)
};

// Where the record is kept.
std::wstring RecordPath();
// Where an elevated run writes its report: beside its record, never in a
// folder a standard user may change. Empty for a run that is not elevated.
std::wstring ElevatedReportPath();
// Makes or checks the folder the record is kept in, before anything else:
// elevated, one owned by Administrators or SYSTEM whose protected access list
// lets nobody else change it, held open for the run so that it cannot be
// renamed away. False, with why, where it is not such a folder.
bool OpenRecordHome(const RecordPlace& place, std::string& why);
// Closes it, and removes it where nothing is left in it.
void CloseRecordHome();
// A stopped run's record is there: this run's kind's, or, for a run that is
// not elevated, an elevated run's (which it may not put back).
bool RecordLeft();
// The record left is an elevated run's, and this run is not elevated.
bool RecordNeedsElevation();
