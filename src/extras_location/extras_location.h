// Records the launcher's working directory in the per-user registry, where
// software beside the launcher looks for it.
#pragma once

// Writes the directory as "Extension path" under HKEY_CURRENT_USER's own key
// and flushes it. A failure is shown in an error box; the run goes on.
void RecordExtrasLocation();
