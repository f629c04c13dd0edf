#pragma once
// Implemented in registration/escaped_keys.cpp.
#include <array>
#include <set>
#include <string>
#include <vector>

#include "registration/captured_registration.h"

// Wine 8 takes any open of HKEY_CLASSES_ROOT with an explicit KEY_WOW64_32KEY or
// KEY_WOW64_64KEY past RegOverridePredefKey, to the real registry (measured from both
// bitnesses): a registration that names a view escapes the redirection. oleaut32's
// RegisterTypeLib does, writing a library's interfaces into the other view. What escaped is found
// by the names that appeared under HKCR's CLSID, Interface and TypeLib (and its ProgIDs) of
// either view while the registration ran, and that the captured registration names.
struct ClassesRootNames {
  // By view (32, 64), then CLSID, Interface, TypeLib and the root's own names (ProgIDs), in lower case.
  std::array<std::array<std::set<std::wstring>, 4>, 2> names;
};
ClassesRootNames ReadClassesRootNames();

// Deletes, from both views, the keys that appeared since before and that the registration
// names (its classes, interfaces, libraries and ProgIDs), with everything below them. Each
// deleted key as "HKCR\Interface\{...} (32-bit view)".
std::vector<std::string> RemoveEscapedKeys(const ClassesRootNames& before, const RegistrationSummary& registration);
