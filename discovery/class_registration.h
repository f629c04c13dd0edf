#pragma once
// Implemented in discovery/class_registration.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"

// What one view of the registry says of a class, read as it stands: for listings and audits.
struct ClassRegistration {
  std::string name;              // its full user type name as the dialog shows it: ANSI, "<none>"
  std::wstring wideName;         // the same as registered, whole, in UTF-16 ("<none>" as name)
  bool hasServerKey = false;     // InprocServer32 exists
  std::wstring stored;           // its default value as registered
  std::wstring expanded;         // environment references expanded as the view's processes do
  std::wstring loaderPath;       // the file the loader opens for it, by the dialog's rules: empty
                                 // without a path or for one of 260 characters or more
  std::optional<std::wstring> threadingModel;
  std::optional<std::wstring> progId;
  bool progIdMatches = false;    // the ProgID's CLSID key names this class back
  bool killBit = false;          // "Compatibility Flags" with 0x400 in the view's ActiveX Compatibility
  bool safeForScripting = false;     // implements {7DD95801-9882-11CF-9FA9-00AA006C42C4}
  bool safeForInitializing = false;  // implements {7DD95802-9882-11CF-9FA9-00AA006C42C4}
};

ClassRegistration ReadClassRegistration(const CLSID& clsid, RegistryView view);

// Only the path that its InprocServer32 key holds: hasServerKey, stored, expanded and
// loaderPath (no threadingModel).
ClassRegistration ReadClassServer(const CLSID& clsid, RegistryView view);

// The classes of CATID_Control in a view, read from the registry itself with the category
// manager's rules (the category among its implemented ones, no required categories). False
// when the view has no CLSID key.
bool ReadControlClasses(RegistryView view, std::vector<CLSID>& classes);
