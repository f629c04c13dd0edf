#include "typelib/interface_readers.h"

#include "common/arena.h"
#include "typelib/function_readers.h"
#include "typelib/list_appender.h"
#include "typelib/type_services.h"

ErrorCode ReadInterfaceInfo(Arena& arena, InterfaceInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->functions = nullptr;
  info->inherited = 0;
  info->functionCount = typeAttr->cFuncs;
  info->tag = TAG_INTERFACE;
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, info, MEMBERID_NIL); rc < 0) return rc;

  // When the implemented type can't be opened, the interface keeps its own (empty) list.
  ITypeInfo* source = typeInfo;
  ImplementedType base;
  if (info->functionCount == 0 && typeAttr->cImplTypes != 0 && SUCCEEDED(OpenImplementedType(typeInfo, 0, base))) {
    source = base.info.Get();
    info->functionCount = base.attr->cFuncs;
    info->inherited = 1;
  }
  return ReadFunctions(arena, source, info->functionCount, &info->functions);
}

ErrorCode ReadDispatchInfo(Arena& arena, DispatchInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->guid = typeAttr->guid;
  info->functionCount = typeAttr->cFuncs;
  info->propertyCount = typeAttr->cVars;
  info->interfaceCount = typeAttr->cImplTypes;
  info->inherited = 0;
  info->properties = nullptr;
  info->tag = TAG_DISPATCH;
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, info, MEMBERID_NIL); rc < 0) return rc;

  // A dispinterface that declares only properties shows the methods of its first implemented
  // type (IDispatch) and still its own properties, which nothing else would show.
  ITypeInfo* source = typeInfo;
  ImplementedType base;
  if (info->functionCount == 0 && info->interfaceCount != 0 && SUCCEEDED(OpenImplementedType(typeInfo, 0, base))) {
    source = base.info.Get();
    info->functionCount = base.attr->cFuncs;
    info->interfaceCount = base.attr->cImplTypes;
    info->inherited = 1;
  }
  if (ErrorCode rc = ReadFunctions(arena, source, info->functionCount, &info->functions); rc < 0) return rc;
  return ReadProperties(arena, &info->properties, typeInfo, typeAttr);
}

ErrorCode ReadCoClassInfo(Arena& arena, CoClassInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->guid = typeAttr->guid;
  info->tag = TAG_COCLASS;
  info->dispatches = nullptr;
  info->interfaceInfo = nullptr;
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, info, MEMBERID_NIL); rc < 0) return rc;

  ListAppender<DispatchInfo> dispatches(arena, &info->dispatches);
  for (UINT j = 0; j < typeAttr->cImplTypes; ++j) {
    // A type that can't be found ends the list; one found whose TYPEATTR can't be read fails.
    ImplementedType implemented;
    if (HRESULT hr = OpenImplementedType(typeInfo, j, implemented); FAILED(hr))
      return implemented.info ? PlatformFailure(hr) : ERR_NONE;
    const TypeAttrPtr& attr = implemented.attr;

    ErrorCode rc = ERR_NONE;
    if (attr->typekind == TKIND_INTERFACE) {
      auto* record = arena.New<InterfaceInfo>();
      if (!record) return ERR_NO_MEMORY;
      info->interfaceInfo = record;  // a later interface takes the place of an earlier one
      rc = ReadInterfaceInfo(arena, record, implemented.info.Get(), attr.Get());
    } else if (attr->typekind == TKIND_DISPATCH) {
      DispatchInfo* record = dispatches.Append();
      if (!record) return ERR_NO_MEMORY;
      rc = ReadDispatchInfo(arena, record, implemented.info.Get(), attr.Get());
    }
    if (rc < 0) return rc;
  }
  return ERR_NONE;
}
