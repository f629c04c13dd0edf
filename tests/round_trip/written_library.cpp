#include "round_trip/written_library.h"

#include <oaidl.h>

#include <vector>

#include "common/com_ptr.h"
#include "common/return_if_failed.h"
#include "typelib/type_services.h"

namespace {

LPOLESTR Text(const wchar_t* text) { return const_cast<LPOLESTR>(text); }

constexpr GUID kLibrary = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x01}};
constexpr GUID kModule = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x02}};
constexpr GUID kEnum = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x03}};

HRESULT AddConstant(ICreateTypeInfo* type, UINT index, const wchar_t* name, VARIANT value,
                    MEMBERID memberId = MEMBERID_NIL, WORD flags = 0) {
  VARDESC desc{};
  desc.memid = memberId != MEMBERID_NIL ? memberId : static_cast<MEMBERID>(0x40000000 + index);
  desc.wVarFlags = flags;
  desc.varkind = VAR_CONST;
  desc.lpvarValue = &value;
  desc.elemdescVar.tdesc.vt = V_VT(&value);
  RETURN_IF_FAILED(type->AddVarDesc(index, &desc));
  return type->SetVarName(index, Text(name));
}

// A function of the module: long name(long value). (Wine's writer can't give it an entry point.)
HRESULT AddFunction(ICreateTypeInfo* type, UINT index, const wchar_t* name) {
  ELEMDESC param{};
  param.tdesc.vt = VT_I4;
  param.paramdesc.wParamFlags = PARAMFLAG_FIN;
  FUNCDESC func{};
  func.memid = static_cast<MEMBERID>(0x60000000 + index);
  func.funckind = FUNC_STATIC;
  func.invkind = INVOKE_FUNC;
  func.callconv = CC_CDECL;  // widl writes every function as __stdcall
  func.cParams = 1;
  func.lprgelemdescParam = &param;
  func.elemdescFunc.tdesc.vt = VT_I4;
  RETURN_IF_FAILED(type->AddFuncDesc(index, &func));
  LPOLESTR names[] = {Text(name), Text(L"value")};
  return type->SetFuncAndParamNames(index, names, 2);
}

}  // namespace

HRESULT WriteRoundTripLibrary(const std::wstring& path) {
  ComPtr<ICreateTypeLib2> library;
  RETURN_IF_FAILED(CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, path.c_str(), library.Put()));
  RETURN_IF_FAILED(library->SetGuid(kLibrary));
  RETURN_IF_FAILED(library->SetName(Text(L"WrittenAtTestTime")));
  RETURN_IF_FAILED(library->SetVersion(1, 2));
  RETURN_IF_FAILED(library->SetLcid(0));
  RETURN_IF_FAILED(library->SetDocString(Text(L"Shapes only the platform's writer makes")));
  RETURN_IF_FAILED(library->SetHelpFileName(Text(L"written.hlp")));
  RETURN_IF_FAILED(library->SetHelpContext(77));

  ComPtr<ICreateTypeInfo> sizes;
  RETURN_IF_FAILED(library->CreateTypeInfo(Text(L"Sizes"), TKIND_ENUM, sizes.Put()));
  RETURN_IF_FAILED(sizes->SetGuid(kEnum));
  RETURN_IF_FAILED(sizes->SetDocString(Text(L"Gr\u00f6\u00dfen in \u00c4pfeln")));
  VARIANT value;
  V_VT(&value) = VT_I4;
  V_I4(&value) = 1;
  RETURN_IF_FAILED(AddConstant(sizes.Get(), 0, L"Small", value));
  V_I4(&value) = 10;
  // Attributes that widl takes on no enum constant: documentation, a member id of its own.
  RETURN_IF_FAILED(AddConstant(sizes.Get(), 1, L"Large", value, 0x12345, VARFLAG_FHIDDEN));
  RETURN_IF_FAILED(sizes->SetVarDocString(1, Text(L"The larger")));
  RETURN_IF_FAILED(sizes->LayOut());

  ComPtr<ICreateTypeInfo> module;
  RETURN_IF_FAILED(library->CreateTypeInfo(Text(L"Functions"), TKIND_MODULE, module.Put()));
  RETURN_IF_FAILED(module->SetGuid(kModule));
  RETURN_IF_FAILED(AddFunction(module.Get(), 0, L"Twice"));
  V_I4(&value) = 42;
  RETURN_IF_FAILED(AddConstant(module.Get(), 0, L"Answer", value));
  RETURN_IF_FAILED(module->LayOut());
  return library->SaveAllChanges();
}
