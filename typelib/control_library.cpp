/*
 * Loads a type library only to learn whether that works and reports the result as a LibraryCheck.
 * Both entry points fill a fresh LibraryInfo and pass it with the error code to Checked, which
 * drops the model again.
 */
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

LibraryCheck Checked(LibraryInfo& info, ErrorCode rc) {
  Outcome loaded = Outcome::FromDialogResult(rc);
  // The type count has to be read before DropModel lets the model go.
  LibraryCheck check = loaded.Failed() ? LibraryFailed(loaded) : LibraryLoaded(info.typeCount);
  DropModel(info);
  ReleaseDroppedModels(nullptr);
  return check;
}

}  // namespace

LibraryCheck CheckControlLibrary(const CLSID& clsid, RegistryView view) {
  LibraryInfo info{};
  ErrorCode rc = LoadControlLibrary(clsid, view, info);
  return Checked(info, rc);
}

LibraryCheck CheckLibraryFile(const std::wstring& path) {
  LibraryInfo info{};
  ErrorCode rc = LoadLibraryFile(path.c_str(), info);
  return Checked(info, rc);
}
