#include "typelib/control_library.h"

#include "discovery/class_registration.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"

namespace {

Outcome LoadControlLibrary(const CLSID& clsid, RegistryView view, LibraryInfo& info) {
  if (view == OwnView()) return LoadLibraryInfoWithCause(&clsid, info);
  ClassRegistration registration = ReadClassServer(clsid, view);
  if (!registration.hasServerKey) return ERR_NO_SERVER_FILE;
  return LoadLibraryFileWithCause(registration.loaderPath.c_str(), info);
}

LibraryCheck Checked(LibraryInfo& info, const Outcome& loaded) {
  LibraryCheck check = loaded.Failed() ? LibraryFailed(loaded) : LibraryLoaded(info.typeCount);
  DropModel(info);
  ReleaseDroppedModels(nullptr);
  return check;
}

}  // namespace

LibraryCheck CheckControlLibrary(const CLSID& clsid, RegistryView view) {
  LibraryInfo info{};
  Outcome loaded = LoadControlLibrary(clsid, view, info);
  return Checked(info, loaded);
}

LibraryCheck CheckLibraryFile(const std::wstring& path) {
  LibraryInfo info{};
  Outcome loaded = LoadLibraryFileWithCause(path.c_str(), info);
  return Checked(info, loaded);
}
