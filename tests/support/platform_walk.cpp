/*
 * Makes the platform calls of a library load and throws the results away, keeping just a count.
 * WalkLibrary takes the icon first, then loads the library and hands each type it can open to
 * WalkType, which picks the calls by kind. Interfaces, dispinterfaces and coclasses end up in
 * WalkFunctions and WalkVariables, which ask for each member's description, documentation and
 * types. What can't be opened or fetched is skipped, so one bad type or member doesn't end the
 * walk.
 */
#include "support/platform_walk.h"

#include <shellapi.h>

#include "common/scoped.h"
#include "typelib/function_readers.h"
#include "typelib/type_services.h"
#include "typelib/type_text.h"

namespace {

// What the type texts ask for: the name of each user-defined type, as deep as they look.
void WalkTypeDesc(ITypeInfo* info, const TYPEDESC& desc, int arrayDepth = 0) {
  // The name is fetched for the sake of the call and dropped with text. A reference that doesn't
  // resolve ends the lookup quietly.
  auto name = [info](HREFTYPE ref) {
    TypeInfoPtr referenced;
    if (FAILED(info->GetRefTypeInfo(ref, referenced.Put())) || !referenced) return;
    Bstr text;
    referenced->GetDocumentation(MEMBERID_NIL, text.Put(), nullptr, nullptr, nullptr);
  };
  switch (desc.vt) {
    case VT_USERDEFINED: name(desc.hreftype); break;
    case VT_PTR:
    case VT_SAFEARRAY:
      // Looks through one level of pointer or SAFEARRAY: a pointer to a user-defined type asks for
      // its name, a pointer to a pointer to one asks for nothing.
      if (desc.lptdesc && desc.lptdesc->vt == VT_USERDEFINED) name(desc.lptdesc->hreftype);
      break;
    case VT_CARRAY:
      // An array's element may be an array again. The depth starts at 0 and grows by one per
      // array, so the recursion ends once it reaches MAX_TYPE_DEPTH.
      if (desc.lpadesc && arrayDepth < MAX_TYPE_DEPTH) WalkTypeDesc(info, desc.lpadesc->tdescElem, arrayDepth + 1);
      break;
    default: break;
  }
}

void Document(ITypeInfo* info, MEMBERID id) {
  Documentation doc;
  doc.Fetch(info, id);
}

long WalkFunctions(ITypeInfo* info, UINT count) {
  long seen = 0;
  MemberNameList names;
  for (UINT f = 0; f < count; ++f) {
    FuncDescPtr func;
    if (FAILED(func.Fetch(info, f))) continue;
    Document(info, func->memid);
    WalkTypeDesc(info, func->elemdescFunc.tdesc);
    names.Fetch(info, func->memid, MAX_NAMES);
    for (SHORT p = 0; p < func->cParams; ++p) WalkTypeDesc(info, func->lprgelemdescParam[p].tdesc);
    // Each function adds one for itself and one per name fetched: with a Count() of 3 it adds 4.
    seen += 1 + names.Count();
  }
  return seen;
}

// Each variable's VARDESC, documentation (all of it, or the name alone) and declared type.
enum class VarUse { Documented, DocumentedAndTyped, NamedAndTyped };

long WalkVariables(ITypeInfo* info, const TYPEATTR& attr, VarUse use) {
  for (UINT v = 0; v < attr.cVars; ++v) {
    VarDescPtr var;
    if (FAILED(var.Fetch(info, v))) continue;
    if (use == VarUse::NamedAndTyped) {
      Bstr name;
      info->GetDocumentation(var->memid, name.Put(), nullptr, nullptr, nullptr);
    } else {
      Document(info, var->memid);
    }
    if (use != VarUse::Documented) WalkTypeDesc(info, var->elemdescVar.tdesc);
  }
  return attr.cVars;
}

// An interface or dispinterface without functions of its own shows its first implemented type's.
long WalkInheritedFunctions(ITypeInfo* info, const TYPEATTR& attr) {
  Document(info, MEMBERID_NIL);
  ImplementedType base;
  // Functions of the type's own win over the base's. If the base can't be opened, the walk falls
  // through to the type's own count of 0 and returns 0.
  if (attr.cFuncs == 0 && attr.cImplTypes != 0 && SUCCEEDED(OpenImplementedType(info, 0, base)))
    return WalkFunctions(base.info.Get(), base.attr->cFuncs);
  return WalkFunctions(info, attr.cFuncs);
}

long WalkDispatch(ITypeInfo* info, const TYPEATTR& attr) {
  return WalkInheritedFunctions(info, attr) + WalkVariables(info, attr, VarUse::DocumentedAndTyped);
}

long WalkCoClass(ITypeInfo* info, const TYPEATTR& attr) {
  Document(info, MEMBERID_NIL);
  long seen = 0;
  for (UINT t = 0; t < attr.cImplTypes; ++t) {
    ImplementedType implemented;
    if (FAILED(OpenImplementedType(info, t, implemented))) continue;
    // Calls the walkers directly and not WalkType, so a dual interface met here as a dispinterface
    // is read once, not twice. Implemented types of other kinds add nothing.
    if (implemented.attr->typekind == TKIND_INTERFACE)
      seen += WalkInheritedFunctions(implemented.info.Get(), *implemented.attr.Get());
    else if (implemented.attr->typekind == TKIND_DISPATCH)
      seen += WalkDispatch(implemented.info.Get(), *implemented.attr.Get());
  }
  return seen;
}

// The result is the number of members seen. In a dual interface the functions count in both
// readings: a single one with a Count() of 2 gives 3 + 3 = 6, while its variables count once.
long WalkType(ITypeInfo* info, TYPEKIND kind, const TYPEATTR& attr) {
  switch (kind) {
    case TKIND_ENUM: Document(info, MEMBERID_NIL); return WalkVariables(info, attr, VarUse::Documented);
    case TKIND_RECORD: Document(info, MEMBERID_NIL); return WalkVariables(info, attr, VarUse::NamedAndTyped);
    case TKIND_MODULE:
    case TKIND_UNION: Document(info, MEMBERID_NIL); return WalkVariables(info, attr, VarUse::DocumentedAndTyped);
    case TKIND_ALIAS:
      Document(info, MEMBERID_NIL);
      WalkTypeDesc(info, attr.tdescAlias);
      return 0;
    case TKIND_INTERFACE: return WalkInheritedFunctions(info, attr);
    case TKIND_DISPATCH:
      // A dual interface is read twice: as a dispinterface and as an interface.
      return WalkDispatch(info, attr) + (attr.wTypeFlags & TYPEFLAG_FDUAL ? WalkInheritedFunctions(info, attr) : 0);
    case TKIND_COCLASS: return WalkCoClass(info, attr);
    default: return 0;
  }
}

}  // namespace

long WalkLibrary(const wchar_t* path) {
  {
    // Both handles start as null, so a file without an icon leaves the wrappers holding null. The
    // block ends their life before the library is loaded.
    HICON large = nullptr, small = nullptr;
    ExtractIconExW(path, 0, &large, &small, 1);
    IconHandle largeIcon(large), smallIcon(small);
  }
  TypeLibPtr library;
  // REGKIND_NONE loads the library without registering it, so a walk leaves the registry as it
  // was. The -1 keeps a failed load apart from a library with no types, which gives 0.
  if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, library.Put())) || !library) return -1;
  UINT count = library->GetTypeInfoCount();
  if (count < 1) return 0;
  {
    Documentation doc;
    // The index -1 asks for the documentation of the library itself, not of one of its types.
    doc.Fetch(library.Get(), -1);
    LibAttrPtr attr;
    attr.Fetch(library.Get());
  }
  long seen = 0;
  for (UINT i = 0; i < count; ++i) {
    TypeInfoPtr info;
    TYPEKIND kind;
    if (FAILED(library->GetTypeInfo(i, info.Put())) || !info || FAILED(library->GetTypeInfoType(i, &kind))) continue;
    TypeAttrPtr attr;
    if (FAILED(attr.Fetch(info.Get()))) continue;
    seen += WalkType(info.Get(), kind, *attr.Get());
  }
  return seen;
}
