// The rows' helpers on the launcher's key: a row that needs it absent, or
// made as an earlier run or another program leaves it, skips where it is
// this machine's own.
#pragma once

#include "placed_launcher.h"

// Skips the row where the extras key is this machine's own: the run then
// changes only its value "Extension path".
void NeedNoExtrasKey();
// Creates the extras key as an earlier run or another program left it;
// refused: readable, but not writable, by this user, and by nobody else at
// all (Wine applies an access list set after creation, not at it). Skips
// the row where the key is this machine's own.
void CreateExtrasKey(const char* keyClass, bool refused = false);
