#pragma once
// Implemented in discovery/library_files.cpp.
#include <functional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"

// A file that holds a library, named by the key that a sweep's worker is handed: a registered
// library's (LibraryKey) or a control's braced CLSID.
struct LibraryFile {
  std::string key;
  std::wstring path;   // as a process of the view opens it
  std::wstring shown;  // as the registry holds it, expanded: what output names (system32, never
                       // the SysWOW64 or Sysnative that this process opens for the other view)
};

// Every registered library's file for the view, in libs' order, then every control's server of
// the view in the catalogue's order; each file once, compared in either case.
std::vector<LibraryFile> ReadLibraryFiles(RegistryView view);

// The same files, each handed to found as soon as it is known, so that reading them can begin
// before the catalogue has been walked.
void WalkLibraryFiles(RegistryView view, const std::function<void(const LibraryFile&)>& found);
