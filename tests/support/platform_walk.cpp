#include "support/platform_walk.h"

#include "typelib/type_services.h"

namespace {

void ResolveName(ITypeInfo* info, const TYPEDESC& desc, int depth = 0) {
  if (depth > 4) return;
  switch (desc.vt) {
    case VT_USERDEFINED: {
      TypeInfoPtr referenced;
      if (SUCCEEDED(info->GetRefTypeInfo(desc.hreftype, referenced.Put())) && referenced) {
        Bstr name;
        referenced->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
      }
      break;
    }
    case VT_PTR:
    case VT_SAFEARRAY:
      if (desc.lptdesc) ResolveName(info, *desc.lptdesc, depth + 1);
      break;
    case VT_CARRAY:
      if (desc.lpadesc) ResolveName(info, desc.lpadesc->tdescElem, depth + 1);
      break;
    default:
      break;
  }
}

}  // namespace

long WalkLibrary(const wchar_t* path) {
  TypeLibPtr library;
  if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, library.Put())) || !library) return -1;
  long seen = 0;
  {
    Documentation doc;
    doc.Fetch(library.Get(), -1);
    LibAttrPtr attr;
    attr.Fetch(library.Get());
  }
  UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TypeInfoPtr info;
    TYPEKIND kind;
    if (FAILED(library->GetTypeInfo(i, info.Put())) || !info || FAILED(library->GetTypeInfoType(i, &kind))) continue;
    TypeAttrPtr attr;
    if (FAILED(attr.Fetch(info.Get()))) continue;
    Documentation doc;
    doc.Fetch(info.Get(), MEMBERID_NIL);
    if (attr->typekind == TKIND_ALIAS) ResolveName(info.Get(), attr->tdescAlias);
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      FuncDescPtr func;
      if (FAILED(func.Fetch(info.Get(), f))) continue;
      Documentation funcDoc;
      funcDoc.Fetch(info.Get(), func->memid);
      MemberNames<20> names;
      names.Fetch(info.Get(), func->memid);
      ResolveName(info.Get(), func->elemdescFunc.tdesc);
      for (SHORT p = 0; p < func->cParams; ++p) ResolveName(info.Get(), func->lprgelemdescParam[p].tdesc);
      seen += 1 + names.count;
    }
    for (UINT v = 0; v < attr->cVars; ++v) {
      VarDescPtr var;
      if (FAILED(var.Fetch(info.Get(), v))) continue;
      Documentation varDoc;
      varDoc.Fetch(info.Get(), var->memid);
      ResolveName(info.Get(), var->elemdescVar.tdesc);
      ++seen;
    }
    for (UINT t = 0; t < attr->cImplTypes; ++t) {
      HREFTYPE ref;
      TypeInfoPtr implemented;
      if (FAILED(info->GetRefTypeOfImplType(t, &ref)) || FAILED(info->GetRefTypeInfo(ref, implemented.Put())) ||
          !implemented)
        continue;
      TypeAttrPtr implementedAttr;
      implementedAttr.Fetch(implemented.Get());
      ++seen;
    }
  }
  return seen;
}
