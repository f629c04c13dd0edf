#include "typelib/control_library.h"

#include "discovery/class_registration.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"

namespace {

ErrorCode LoadControlLibrary(const CLSID& clsid, RegistryView view, LibraryInfo& info) {
  if (view == OwnView()) return LoadLibraryInfo(&clsid, info);
  ClassRegistration registration = ReadClassServer(clsid, view);
  if (!registration.hasServerKey) return ERR_NO_SERVER_FILE;
  return LoadLibraryFile(registration.loaderPath.c_str(), info);
}

}  // namespace

LibraryCheck CheckControlLibrary(const CLSID& clsid, RegistryView view) {
  LibraryInfo info{};
  Outcome loaded = Outcome::FromDialogResult(LoadControlLibrary(clsid, view, info));
  LibraryCheck check = loaded.Failed() ? LibraryFailed(loaded) : LibraryLoaded(info.typeCount);
  DropModel(info);
  ReleaseDroppedModels(nullptr);
  return check;
}
