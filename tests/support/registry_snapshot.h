#pragma once
// The registry as a program's run may change it, read whole so that two readings can be compared
// key by key: HKEY_CURRENT_USER\Software and HKEY_LOCAL_MACHINE\Software (both views), every key
// with its values.
#include <map>
#include <string>
#include <vector>

using RegistrySnapshot = std::map<std::wstring, std::string>;  // key path -> its values, serialised

RegistrySnapshot TakeRegistrySnapshot();

// What differs between two snapshots: "added KEY", "removed KEY", "changed KEY", at most limit lines.
std::vector<std::string> SnapshotDifferences(const RegistrySnapshot& before, const RegistrySnapshot& after,
                                             size_t limit = 20);
