#pragma once
// Implemented in typelib/control_library.cpp.
#include <windows.h>

#include <string>

#include "discovery/control_health.h"
#include "discovery/registry_view.h"

// Loads the library of a control of the view as the dialog would and lets it go again: a class
// of this process's view as the dialog loads a control, one of the other view from the file
// that view names, by the same rules.
LibraryCheck CheckControlLibrary(const CLSID& clsid, RegistryView view);

// Loads a library file (a path that may end in a resource index) as the dialog loads a file
// named directly, and lets it go again.
LibraryCheck CheckLibraryFile(const std::wstring& path);
