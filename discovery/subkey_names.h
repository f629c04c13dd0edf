#pragma once
// Implemented in discovery/subkey_names.cpp.
#include <windows.h>

#include <string>
#include <vector>

// The names of the key's subkeys, in the registry's order, from its first `most` indexes (a
// bound where a damaged registry could hold any number of keys). A name of 256 characters or
// more, longer than any that is looked for, is passed over.
std::vector<std::wstring> SubkeyNames(HKEY key, DWORD most = MAXDWORD);
