#pragma once
// Implemented in discovery/loader_search.cpp.
#include <optional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"

// The folders the view's loader searches for the DLLs that an in-process server needs, named
// as this process opens them. COM loads a server by its full path with
// LOAD_WITH_ALTERED_SEARCH_PATH: the server's own folder, the system folder, the 16-bit system
// folder, the Windows folder; then the host's current folder and PATH, which no one but the host
// knows.
struct LoaderFolders {
  std::wstring system;     // System32 as the view's processes see it (SysWOW64 for a 32-bit one)
  std::wstring system16;   // Windows\System
  std::wstring windows;
  std::vector<std::wstring> path;  // PATH's folders
  std::vector<std::wstring> knownDlls;  // the platform's KnownDLLs, always loaded from the system folder
};
LoaderFolders FoldersOfView(RegistryView view);

// Names the platform provides without a file of that name (api-ms-win-*, ext-ms-*).
bool IsApiSetName(const std::string& name);

// Where a DLL that a server in serverFolder needs is found.
struct FoundDll {
  enum class Where { ServerFolder, System, Windows, Path, Nowhere } where = Where::Nowhere;
  std::wstring file;  // as this process opens it
};
FoundDll FindDependency(const std::string& name, const std::wstring& serverFolder, const LoaderFolders& folders);

// A path's folder (without the last backslash), or empty.
std::wstring FolderOf(const std::wstring& path);
// A path's last part.
std::wstring FileNameOf(const std::wstring& path);

// True when the folder names the same folder as other, in any case.
bool SameFolder(const std::wstring& folder, const std::wstring& other);
