/*
 * Builds a synthetic type library through the platform's creation interfaces. WriteLargeLibrary
 * prepares a Writer with the new library and with IUnknown and IDispatch from stdole2.tlb, then
 * adds interfaces, enums, dispinterfaces and coclasses in that order, since coclasses refer to the
 * interfaces and dispinterfaces made before them. With an identity, GUIDs are numbered in order of
 * creation, so two libraries of the same shape match type by type only while that order stays
 * fixed. The first failure ends the work and is returned; the save comes last.
 */
#include "bench/large_library.h"

#include <oaidl.h>

#include <algorithm>
#include <vector>

#include "common/com_ptr.h"
#include "common/return_if_failed.h"
#include "typelib/type_services.h"

namespace {

// Every tenth type gets a long name, as generated wrappers often have.
std::wstring TypeName(const wchar_t* kind, int i) {
  // 20 gives the long form, 21 just the kind followed by 21.
  std::wstring name = std::wstring(kind) + std::to_wstring(i);
  if (i % 10 == 0) name += L"_WithAVeryLongGeneratedNameThatGoesOnAndOnForTheSakeOfTheTreeAndTheReports";
  return name;
}

struct Writer {
  ComPtr<ICreateTypeLib2> library;
  TypeInfoPtr unknown;
  TypeInfoPtr dispatch;
  unsigned identity = 0;
  unsigned guidsMade = 0;  // from the identity

  // Zero asks the platform for a random GUID. Otherwise the GUID depends only on the identity and
  // on how many were made before: with identity 27, the third call gives Data1 = 3, Data2 = 27 and
  // Data3 = 0. An added or reordered call shifts all the later GUIDs.
  GUID NewGuid() {
    GUID guid{};
    if (!identity) {
      CoCreateGuid(&guid);
      return guid;
    }
    guid.Data1 = ++guidsMade;
    guid.Data2 = static_cast<WORD>(identity);
    guid.Data3 = static_cast<WORD>(identity >> 16);
    guid.Data4[0] = 0x80;
    return guid;
  }

  HRESULT NewType(const std::wstring& name, TYPEKIND kind, ComPtr<ICreateTypeInfo>& type) {
    RETURN_IF_FAILED(library->CreateTypeInfo(const_cast<LPOLESTR>(name.c_str()), kind, type.Put()));
    RETURN_IF_FAILED(type->SetGuid(NewGuid()));
    std::wstring doc = L"Documentation of " + name;
    return type->SetDocString(const_cast<LPOLESTR>(doc.c_str()));
  }

  // A type can't name its base directly: AddRefTypeInfo first makes a reference that holds within
  // this type, and AddImplType takes that.
  static HRESULT Implement(ICreateTypeInfo* type, UINT index, ITypeInfo* base) {
    HREFTYPE ref = 0;
    RETURN_IF_FAILED(type->AddRefTypeInfo(base, &ref));
    return type->AddImplType(index, ref);
  }

  // changed: the method whose first parameter is a short, or -1.
  HRESULT AddInterface(int i, int methods, int params, int changed, ComPtr<ITypeInfo>& made) {
    ComPtr<ICreateTypeInfo> type;
    RETURN_IF_FAILED(NewType(TypeName(L"IWidget", i), TKIND_INTERFACE, type));
    RETURN_IF_FAILED(type->SetTypeFlags(TYPEFLAG_FOLEAUTOMATION));
    RETURN_IF_FAILED(Implement(type.Get(), 0, unknown.Get()));
    // Shared by all the pointer parameters, which only point to it, so it has to outlive the
    // AddFuncDesc calls.
    TYPEDESC bstr{};
    bstr.vt = VT_BSTR;
    for (int m = 0; m < methods; ++m) {
      std::vector<ELEMDESC> elems(params);
      for (int p = 0; p < params; ++p) {
        // The parameters repeat in threes: a long in, a pointer to a BSTR out, a VARIANT in. Only
        // parameter 0 of the changed method becomes a short; with changed at -1 no method matches.
        elems[p].tdesc.vt = p % 3 == 0 ? (m == changed && p == 0 ? VT_I2 : VT_I4) : p % 3 == 1 ? VT_PTR : VT_VARIANT;
        if (elems[p].tdesc.vt == VT_PTR) elems[p].tdesc.lptdesc = &bstr;
        elems[p].paramdesc.wParamFlags = p % 3 == 1 ? PARAMFLAG_FOUT : PARAMFLAG_FIN;
      }
      FUNCDESC func{};
      func.memid = 0x60020000 + m;
      func.funckind = FUNC_PUREVIRTUAL;
      func.invkind = INVOKE_FUNC;
      func.callconv = CC_STDCALL;
      func.cParams = static_cast<SHORT>(params);
      func.lprgelemdescParam = elems.data();
      func.elemdescFunc.tdesc.vt = VT_HRESULT;
      RETURN_IF_FAILED(type->AddFuncDesc(m, &func));
      // The method's own name goes first, then one for each parameter: three parameters make four
      // names.
      std::vector<std::wstring> names{L"Method" + std::to_wstring(m)};
      for (int p = 0; p < params; ++p) names.push_back(L"argument" + std::to_wstring(p));
      // Filled only once names is complete, because a growing vector moves its strings and would
      // leave earlier pointers dangling.
      std::vector<LPOLESTR> namePtrs;
      for (auto& n : names) namePtrs.push_back(const_cast<LPOLESTR>(n.c_str()));
      RETURN_IF_FAILED(type->SetFuncAndParamNames(m, namePtrs.data(), static_cast<UINT>(namePtrs.size())));
      std::wstring doc = L"Does step " + std::to_wstring(m) + L" of the widget's work";
      RETURN_IF_FAILED(type->SetFuncDocString(m, const_cast<LPOLESTR>(doc.c_str())));
    }
    RETURN_IF_FAILED(type->LayOut());
    // Handed out as ITypeInfo, the form in which a coclass can refer to it.
    return type->QueryInterface(IID_ITypeInfo, made.PutVoid());
  }

  HRESULT AddEnum(int i, int members) {
    ComPtr<ICreateTypeInfo> type;
    RETURN_IF_FAILED(NewType(TypeName(L"WidgetStyle", i), TKIND_ENUM, type));
    for (int m = 0; m < members; ++m) {
      VARIANT value{};
      value.vt = VT_I4;
      // The values are 0, 16, 32 and so on; the last of 50 members is 784.
      value.lVal = m * 16;
      VARDESC var{};
      var.memid = 0x40000000 + m;
      var.varkind = VAR_CONST;
      var.lpvarValue = &value;
      var.elemdescVar.tdesc.vt = VT_I4;
      RETURN_IF_FAILED(type->AddVarDesc(m, &var));
      // Carries the enum's number as well, so member names don't repeat across enums: wsStyle3_7.
      std::wstring name = L"wsStyle" + std::to_wstring(i) + L"_" + std::to_wstring(m);
      RETURN_IF_FAILED(type->SetVarName(m, const_cast<LPOLESTR>(name.c_str())));
    }
    return type->LayOut();
  }

  HRESULT AddDispinterface(int i, int properties, ComPtr<ITypeInfo>& made) {
    ComPtr<ICreateTypeInfo> type;
    RETURN_IF_FAILED(NewType(TypeName(L"DWidgetEvents", i), TKIND_DISPATCH, type));
    RETURN_IF_FAILED(Implement(type.Get(), 0, dispatch.Get()));
    for (int p = 0; p < properties; ++p) {
      VARDESC var{};
      // Starts at 1, because 0 is DISPID_VALUE, the default member.
      var.memid = 1 + p;
      var.varkind = VAR_DISPATCH;
      var.elemdescVar.tdesc.vt = p % 2 ? VT_BSTR : VT_I4;
      RETURN_IF_FAILED(type->AddVarDesc(p, &var));
      std::wstring name = L"Property" + std::to_wstring(p);
      RETURN_IF_FAILED(type->SetVarName(p, const_cast<LPOLESTR>(name.c_str())));
    }
    RETURN_IF_FAILED(type->LayOut());
    return type->QueryInterface(IID_ITypeInfo, made.PutVoid());
  }

  HRESULT AddCoClass(int i, ITypeInfo* iface, ITypeInfo* events) {
    ComPtr<ICreateTypeInfo> type;
    RETURN_IF_FAILED(NewType(TypeName(L"Widget", i), TKIND_COCLASS, type));
    RETURN_IF_FAILED(Implement(type.Get(), 0, iface));
    // Implemented type 0 is the default interface, type 1 the default source of events.
    RETURN_IF_FAILED(type->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT));
    RETURN_IF_FAILED(Implement(type.Get(), 1, events));
    RETURN_IF_FAILED(type->SetImplTypeFlags(1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE));
    return type->LayOut();
  }
};

}  // namespace

HRESULT WriteLargeLibrary(const std::wstring& path, const LargeLibraryShape& shape) {
  Writer w;
  w.identity = shape.identity;
  TypeLibPtr stdole;
  // REGKIND_NONE loads the library without registering it.
  RETURN_IF_FAILED(LoadTypeLibEx(L"stdole2.tlb", REGKIND_NONE, stdole.Put()));
  RETURN_IF_FAILED(stdole->GetTypeInfoOfGuid(IID_IUnknown, w.unknown.Put()));
  RETURN_IF_FAILED(stdole->GetTypeInfoOfGuid(IID_IDispatch, w.dispatch.Put()));
  RETURN_IF_FAILED(CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, path.c_str(), w.library.Put()));
  RETURN_IF_FAILED(w.library->SetGuid(w.NewGuid()));
  RETURN_IF_FAILED(w.library->SetName(const_cast<LPOLESTR>(L"LargeWidgets")));
  RETURN_IF_FAILED(w.library->SetDocString(const_cast<LPOLESTR>(L"A large generated widget library")));
  RETURN_IF_FAILED(w.library->SetVersion(2, 5));

  std::vector<ComPtr<ITypeInfo>> interfaces, dispinterfaces;
  // The distance between changed interfaces: 2,000 interfaces and 100 changes give 20, so 0, 20,
  // up to 1980 change. It is at least 1 when there are more changes than interfaces, and 0 when
  // there are none.
  const int every = shape.changes > 0 ? std::max(1, shape.interfaces / shape.changes) : 0;
  for (int i = 0; i < shape.interfaces; ++i) {
    ComPtr<ITypeInfo> made;
    // Testing every first avoids a division by zero. The last test stops at the requested number:
    // with 2,050 interfaces the distance is still 20, and interface 2000 would be the 101st.
    const bool changed = every && i % every == 0 && i / every < shape.changes;
    RETURN_IF_FAILED(w.AddInterface(i, shape.methodsPerInterface, shape.paramsPerMethod,
                                    changed ? i % shape.methodsPerInterface : -1, made));
    interfaces.push_back(made);
  }
  for (int i = 0; i < shape.enums; ++i) RETURN_IF_FAILED(w.AddEnum(i, shape.membersPerEnum));
  for (int i = 0; i < shape.dispinterfaces; ++i) {
    ComPtr<ITypeInfo> made;
    RETURN_IF_FAILED(w.AddDispinterface(i, shape.propertiesPerDispinterface, made));
    dispinterfaces.push_back(made);
  }
  // The indexes wrap round when there are more coclasses than interfaces or dispinterfaces: with
  // 200 dispinterfaces, coclass 200 takes number 0 again. With either list empty no coclass is
  // made, since the remainder would divide by zero.
  for (int i = 0; i < shape.coclasses && !interfaces.empty() && !dispinterfaces.empty(); ++i)
    RETURN_IF_FAILED(w.AddCoClass(i, interfaces[i % interfaces.size()].Get(),
                                  dispinterfaces[i % dispinterfaces.size()].Get()));
  return w.library->SaveAllChanges();
}
