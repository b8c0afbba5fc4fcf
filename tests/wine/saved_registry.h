// The registry keys the rows change, below HKEY_CURRENT_USER, saved before
// the first row and put back exactly after the last: whether the key is
// there, its class, every value with its type and bytes, its owner and access
// list, and its subkeys alike. The copy is a .reg file a person can also use
// if a run is stopped: reg import puts the values back, --restore-registry
// everything.
#pragma once

#include <string>
#include <vector>

// Writes the keys as they are now into the file. False, with why, where one
// cannot be read whole: then the run must not change it.
bool SaveKeys(const std::vector<std::wstring>& keys, const std::string& file, std::string& why);

// Puts the keys back as the file has them and removes the file once they read
// back exactly so. False, with why, and the file kept, where they do not.
bool RestoreKeys(const std::string& file, std::string& why);

// Removes a key and its subkeys, whatever its access list allows.
void RemoveKey(const std::wstring& key);
