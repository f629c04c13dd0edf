#pragma once
// Implemented in discovery/doctor_isolated.cpp.
#include <windows.h>

#include <string>

#include "discovery/doctor_helpers.h"

// The in-process halves of doctor's helpers, for the workers (and for tests).
DWORD MakeActivationContext(const std::wstring& server);
LibraryIdentity ReadLibraryIdentity(const std::wstring& path, const CLSID& clsid);
Creation CreateFromServer(const CLSID& clsid, const std::wstring& server);
