#pragma once
// Implemented in discovery/class_registration.cpp.
#include <windows.h>

#include <string>

// What the registry says of a class's in-process server, read as it stands, with no length
// limit: for listings, not for opening (the loader reads the path by its own rules).
struct ServerRegistration {
  bool hasKey = false;           // InprocServer32 exists
  std::wstring stored;           // its default value as registered
  std::wstring expanded;         // the same with environment references expanded (REG_EXPAND_SZ)
  std::wstring threadingModel;   // its ThreadingModel value; empty when there is none
};

ServerRegistration ReadServerRegistration(const CLSID& clsid);
