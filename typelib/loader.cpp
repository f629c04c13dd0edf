#include "typelib/loader.h"

#include <new>

#include "common/arena.h"
#include "common/error_codes.h"
#include "common/text.h"
#include "common/utf8.h"
#include "discovery/control_icon.h"
#include "discovery/server_file.h"
#include "typelib/interface_readers.h"
#include "typelib/list_appender.h"
#include "typelib/model_lifetime.h"
#include "typelib/type_services.h"
#include "typelib/variable_readers.h"

namespace {

// Drops the previous model and gives info an arena of its own for the next one.
ErrorCode StartModel(LibraryInfo& info) {
  // DropModel zeroes info, so the new arena can be stored only after it.
  DropModel(info);
  info.arena = new (std::nothrow) Arena;
  return info.arena ? ERR_NONE : ERR_NO_MEMORY;
}

// ReadInto deduces Record from both the slot and the reader, so a reader for another record type
// doesn't compile. The enum, structure, module and union slots share VarListInfo, so the compiler
// can't catch a mix-up among those.
template <class Record>
using Reader = ErrorCode (*)(Arena&, Record*, ITypeInfo*, const TYPEATTR*);

// Creates the info record in its slot of the entry and runs its reader on it.
template <class Record>
ErrorCode ReadInto(Record*& slot, Reader<Record> reader, Arena& arena, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  // The slot is set before the reader runs, so a record that fails halfway can still be reached
  // from its entry.
  if (!(slot = arena.New<Record>())) return ERR_NO_MEMORY;
  return reader(arena, slot, typeInfo, typeAttr);
}

// A dual interface is read a second time, from the same type info, as an interface.
ErrorCode ReadDispatchType(Arena& arena, DispatchInfo* dispatch, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  if (ErrorCode rc = ReadDispatchInfo(arena, dispatch, typeInfo, typeAttr); rc < 0) return rc;
  // Only dispinterfaces in the library's own type list come through here. Those read as part of a
  // coclass go straight to ReadDispatchInfo, and their dualInterface stays null.
  if (!(typeAttr->wTypeFlags & TYPEFLAG_FDUAL)) return ERR_NONE;
  return ReadInto(dispatch->dualInterface, ReadInterfaceInfo, arena, typeInfo, typeAttr);
}

ErrorCode ReadType(Arena& arena, TypeEntry* entry, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  // ReadTypeInfos has to set entry->kind before this call. One slot at most is filled, and the
  // others stay null.
  switch (entry->kind) {
    case TKIND_ENUM: return ReadInto(entry->enumInfo, ReadEnumInfo, arena, typeInfo, typeAttr);
    case TKIND_RECORD: return ReadInto(entry->recordInfo, ReadRecordInfo, arena, typeInfo, typeAttr);
    case TKIND_MODULE: return ReadInto(entry->moduleInfo, ReadModuleInfo, arena, typeInfo, typeAttr);
    case TKIND_INTERFACE: return ReadInto(entry->interfaceInfo, ReadInterfaceInfo, arena, typeInfo, typeAttr);
    case TKIND_DISPATCH: return ReadInto(entry->dispatchInfo, ReadDispatchType, arena, typeInfo, typeAttr);
    case TKIND_COCLASS: return ReadInto(entry->coclassInfo, ReadCoClassInfo, arena, typeInfo, typeAttr);
    case TKIND_ALIAS: return ReadInto(entry->aliasInfo, ReadAliasInfo, arena, typeInfo, typeAttr);
    case TKIND_UNION: return ReadInto(entry->unionInfo, ReadUnionInfo, arena, typeInfo, typeAttr);
    default: return ERR_NONE;  // a kind the model has no record for: the entry stays, with nothing in it
  }
}

// Loads the library in the file and reads its summary and its types into info; *cause gets the
// platform's answer that failed the load, when one did.
ErrorCode ReadLibrary(const wchar_t* path, LibraryInfo& info, HRESULT* cause) {
  Arena& arena = *info.arena;
  TypeLibPtr library;
  if (HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, library.Put()); FAILED(hr) || !library) {
    *cause = FAILED(hr) ? hr : E_POINTER;
    return ERR_LOAD_LIBRARY;
  }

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
    if (HRESULT hr = attr.Fetch(library.Get()); FAILED(hr)) {
      *cause = hr;
      return ERR_NO_LIB_ATTR;
    }
    info.libAttr = *attr.Get();
  }
  info.typeCount = count;

  return ReadTypeInfos(arena, library.Get(), &info.types, count);
}

ErrorCode LoadClassLibrary(const CLSID* clsid, LibraryInfo& info, HRESULT* cause) {
  if (ErrorCode rc = StartModel(info); rc < 0) return rc;
  if (clsid) info.clsid = *clsid;
  ServerFile server = GetServerFileForms(clsid);
  if (!server.wide) return ERR_NO_SERVER_FILE;
  info.icon = ExtractControlIcon(server.wide);
  if (!(info.serverFile = info.arena->CopyText(server.narrow))) return ERR_NO_MEMORY;
  return ReadLibrary(server.wide, info, cause);
}

ErrorCode LoadFileLibrary(const wchar_t* path, LibraryInfo& info, HRESULT* cause) {
  if (ErrorCode rc = StartModel(info); rc < 0) return rc;
  if (!path) path = L"";
  if (DupNarrow(*info.arena, path, &info.serverFile) < 0) return ERR_NO_MEMORY;
  return ReadLibrary(path, info, cause);
}

// The result with the platform's answer that caused it, unless the result carries one already.
Outcome WithCause(ErrorCode rc, HRESULT cause) {
  Outcome outcome = Outcome::FromDialogResult(rc);
  if (outcome.Failed() && !outcome.PlatformCode() && FAILED(cause)) return {outcome.Code(), cause};
  return outcome;
}

}  // namespace

ErrorCode LoadLibraryInfo(const CLSID* clsid, LibraryInfo& info) {
  HRESULT cause = S_OK;
  return LoadClassLibrary(clsid, info, &cause);
}

ErrorCode LoadLibraryFile(const wchar_t* path, LibraryInfo& info) {
  HRESULT cause = S_OK;
  return LoadFileLibrary(path, info, &cause);
}

ErrorCode LoadLibraryFile(const char* path, LibraryInfo& info) {
  // The converted path is a temporary that lives until the call returns; the wide form keeps its
  // own copy in the arena.
  return LoadLibraryFile(AnsiToWide(path ? path : "").c_str(), info);
}

Outcome LoadLibraryInfoWithCause(const CLSID* clsid, LibraryInfo& info) {
  HRESULT cause = S_OK;
  ErrorCode rc = LoadClassLibrary(clsid, info, &cause);
  return WithCause(rc, cause);
}

Outcome LoadLibraryFileWithCause(const wchar_t* path, LibraryInfo& info) {
  HRESULT cause = S_OK;
  ErrorCode rc = LoadFileLibrary(path, info, &cause);
  return WithCause(rc, cause);
}

ErrorCode ReadTypeInfos(Arena& arena, ITypeLib* library, TypeEntry** head, int count) {
  ListAppender<TypeEntry> entries(arena, head);
  for (int i = 0; i < count; ++i) {
    TypeEntry* entry = entries.Append();
    if (!entry) return ERR_NO_MEMORY;
    TypeInfoPtr typeInfo;
    if (FAILED(library->GetTypeInfo(static_cast<UINT>(i), typeInfo.Put())) || !typeInfo) return ERR_NO_TYPE_INFO;
    TYPEKIND kind = TKIND_MAX;
    if (FAILED(library->GetTypeInfoType(static_cast<UINT>(i), &kind))) return ERR_NO_TYPE_KIND;
    entry->kind = static_cast<int32_t>(kind);
    TypeAttrPtr attr;
    if (FAILED(attr.Fetch(typeInfo.Get()))) return ERR_NO_LIB_ATTR;
    // The first failing type ends the walk: with 5 types and a failure at index 2, the list holds
    // three entries, the last one incomplete.
    if (ErrorCode rc = ReadType(arena, entry, typeInfo.Get(), attr.Get()); rc < 0) return rc;
  }
  return ERR_NONE;
}
