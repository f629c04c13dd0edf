#include "discovery/library_files.h"

#include <set>

#include "common/guid_text.h"
#include "discovery/class_registration.h"
#include "discovery/registered_libraries.h"

namespace {

std::wstring ExpandedFileOfLibrary(const RegisteredLibrary& library, RegistryView view) {
  const RegisteredFile* file = FileForView(library, view);
  return file ? file->expanded : std::wstring();
}

std::wstring Folded(std::wstring text) {
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

void WalkLibraryFiles(RegistryView view, const std::function<void(const LibraryFile&)>& found) {
  std::set<std::wstring> seen;
  auto add = [&](std::string key, std::wstring path, std::wstring shown) {
    if (!path.empty() && seen.insert(Folded(path)).second) found({std::move(key), std::move(path), std::move(shown)});
  };
  for (const RegisteredLibrary& library : ReadRegisteredLibraries()) {
    std::wstring expanded = ExpandedFileOfLibrary(library, view);
    add(LibraryKey(library), FileOfView(expanded, view), expanded);
  }
  std::vector<CLSID> classes;
  ReadControlClasses(view, classes);
  for (const CLSID& clsid : classes) {
    ClassRegistration server = ReadClassServer(clsid, view);
    add(GuidText(clsid), server.loaderPath, server.expanded);
  }
}

std::vector<LibraryFile> ReadLibraryFiles(RegistryView view) {
  std::vector<LibraryFile> files;
  WalkLibraryFiles(view, [&](const LibraryFile& file) { files.push_back(file); });
  return files;
}
