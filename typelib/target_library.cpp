#include "typelib/target_library.h"

#include "typelib/loader.h"

Outcome LoadTarget(const Target& target, LibraryInfo& info) {
  if (target.kind == Target::Kind::Class) return Outcome::FromDialogResult(LoadLibraryInfo(&target.clsid, info));
  // A library by its LIBID is read as its file, so clsid (the LIBID) is not a class's.
  return Outcome::FromDialogResult(LoadLibraryFile(target.path.c_str(), info));
}
