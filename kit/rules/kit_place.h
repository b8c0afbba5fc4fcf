// Where the kit lies, for an elevated run: an administrator's run of what
// another user may change would run that user's programs as administrator.
#pragma once

#include <string>

// One line naming who besides Administrators, SYSTEM and TrustedInstaller
// may change the kit's folder or a file in it, and where to put the kit
// instead; empty where nobody else may.
std::string WhoElseMayChangeTheKit();
