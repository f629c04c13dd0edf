#pragma once
// Implemented in discovery/class_keys.cpp.
#include <windows.h>

#include <functional>

#include "discovery/registry_view.h"

// Calls visit with each key below HKEY_CLASSES_ROOT\CLSID in the view that is named as a braced
// CLSID: the CLSID key itself (for the class's own keys, opened by name below it), the class
// key's name and its CLSID. False when the view has no CLSID key.
bool ForEachClassKey(RegistryView view,
                     const std::function<void(HKEY classes, const wchar_t* name, const CLSID& clsid)>& visit);
