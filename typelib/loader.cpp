#include "typelib/loader.h"

#include <new>

#include "common/arena.h"
#include "common/error_codes.h"
#include "common/text.h"
#include "discovery/server_file.h"
#include "typelib/interface_readers.h"
#include "typelib/model_lifetime.h"
#include "typelib/type_services.h"
#include "typelib/variable_readers.h"

namespace {

// Drops the previous model and gives info an arena of its own for the next one.
int StartModel(LibraryInfo& info) {
  DropModel(info);
  info.arena = new (std::nothrow) Arena;
  return info.arena ? 0 : ERR_NO_MEMORY;
}

// Creates the info record of the entry's kind in its slot and runs its reader.
int ReadType(Arena& arena, TypeEntry* entry, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  switch (entry->kind) {
    case TKIND_ENUM:
      if (!(entry->enumInfo = arena.New<VarListInfo>())) return ERR_NO_MEMORY;
      return ReadEnumInfo(arena, entry->enumInfo, typeInfo, typeAttr);
    case TKIND_RECORD:
      if (!(entry->recordInfo = arena.New<VarListInfo>())) return ERR_NO_MEMORY;
      return ReadRecordInfo(arena, entry->recordInfo, typeInfo, typeAttr);
    case TKIND_MODULE:
      if (!(entry->moduleInfo = arena.New<VarListInfo>())) return ERR_NO_MEMORY;
      return ReadModuleInfo(arena, entry->moduleInfo, typeInfo, typeAttr);
    case TKIND_INTERFACE:
      if (!(entry->interfaceInfo = arena.New<InterfaceInfo>())) return ERR_NO_MEMORY;
      return ReadInterfaceInfo(arena, entry->interfaceInfo, typeInfo, typeAttr);
    case TKIND_DISPATCH: {
      DispatchInfo* dispatch = entry->dispatchInfo = arena.New<DispatchInfo>();
      if (!dispatch) return ERR_NO_MEMORY;
      if (int rc = ReadDispatchInfo(arena, dispatch, typeInfo, typeAttr); rc < 0) return rc;
      if (!(typeAttr->wTypeFlags & TYPEFLAG_FDUAL)) return 0;
      // A dual interface is read a second time, from the same type info, as an interface.
      if (!(dispatch->dualInterface = arena.New<InterfaceInfo>())) return ERR_NO_MEMORY;
      return ReadInterfaceInfo(arena, dispatch->dualInterface, typeInfo, typeAttr);
    }
    case TKIND_COCLASS:
      if (!(entry->coclassInfo = arena.New<CoClassInfo>())) return ERR_NO_MEMORY;
      return ReadCoClassInfo(arena, entry->coclassInfo, typeInfo, typeAttr);
    case TKIND_ALIAS:
      if (!(entry->aliasInfo = arena.New<AliasInfo>())) return ERR_NO_MEMORY;
      return ReadAliasInfo(arena, entry->aliasInfo, typeInfo, typeAttr);
    case TKIND_UNION:
      if (!(entry->unionInfo = arena.New<VarListInfo>())) return ERR_NO_MEMORY;
      return ReadUnionInfo(arena, entry->unionInfo, typeInfo, typeAttr);
    default:
      return 0;  // a kind the model has no record for: the entry stays, with nothing in it
  }
}

// Loads the library in info.serverFile and reads its summary and its types into info.
int ReadLibrary(LibraryInfo& info) {
  Arena& arena = *info.arena;
  TypeLibPtr library;
  if (FAILED(LoadTypeLibEx(ToWide(info.serverFile), REGKIND_NONE, library.Put())) || !library)
    return ERR_LOAD_LIBRARY;

  int count = static_cast<int>(library->GetTypeInfoCount());
  if (count < 1) return ERR_NO_TYPES;

  Documentation doc;
  doc.Fetch(library.Get(), -1);  // a library without documentation reads as "<none>"
  if (DupNarrow(arena, doc.name.Get(), &info.name) < 0 || DupNarrow(arena, doc.docString.Get(), &info.docString) < 0 ||
      DupNarrow(arena, doc.helpFile.Get(), &info.helpFile) < 0)
    return ERR_NO_MEMORY;
  info.helpContext = doc.helpContext;

  {
    LibAttrPtr attr;
    if (FAILED(attr.Fetch(library.Get()))) return ERR_NO_LIB_ATTR;
    info.libAttr = *attr.Get();
  }
  info.typeCount = count;

  auto* first = arena.New<TypeEntry>();
  if (!first) return ERR_NO_MEMORY;
  info.types = first;
  return ReadTypeInfos(arena, library.Get(), first, count);
}

}  // namespace

int LoadLibraryInfo(const CLSID* clsid, LibraryInfo& info) {
  if (int rc = StartModel(info); rc < 0) return rc;
  if (clsid) info.clsid = *clsid;
  const char* path = GetServerFile(clsid);
  if (!path) return ERR_NO_SERVER_FILE;
  info.icon = ExtractControlIcon(path);
  if (!(info.serverFile = info.arena->CopyText(path))) return ERR_NO_MEMORY;
  return ReadLibrary(info);
}

int LoadLibraryFile(const char* path, LibraryInfo& info) {
  if (int rc = StartModel(info); rc < 0) return rc;
  if (!(info.serverFile = info.arena->CopyText(path ? path : ""))) return ERR_NO_MEMORY;
  return ReadLibrary(info);
}

int ReadTypeInfos(Arena& arena, ITypeLib* library, TypeEntry* first, int count) {
  TypeEntry* entry = first;
  for (int i = 0; i < count; ++i) {
    entry->next = nullptr;
    TypeInfoPtr typeInfo;
    if (FAILED(library->GetTypeInfo(static_cast<UINT>(i), typeInfo.Put())) || !typeInfo) return ERR_NO_TYPE_INFO;
    TYPEKIND kind = TKIND_MAX;
    if (FAILED(library->GetTypeInfoType(static_cast<UINT>(i), &kind))) return ERR_NO_TYPE_KIND;
    entry->kind = static_cast<int32_t>(kind);
    TypeAttrPtr attr;
    if (FAILED(attr.Fetch(typeInfo.Get()))) return ERR_NO_LIB_ATTR;
    if (int rc = ReadType(arena, entry, typeInfo.Get(), attr.Get()); rc < 0) return rc;
    attr.Reset();
    typeInfo.Reset();
    if (i + 1 < count) {
      auto* next = arena.New<TypeEntry>();
      if (!next) return ERR_NO_MEMORY;
      entry->next = next;
      entry = next;
    }
  }
  return 0;
}
