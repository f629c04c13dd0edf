/*
 * Builds a type library in memory through the platform's creation interfaces and writes it to a
 * file as the last step. The library's own attributes come first, then each type in turn: it is
 * created, given its GUID and members, and laid out. The helpers fill a descriptor on the stack,
 * add the member at an index and then name it by that same index. The first call that fails ends
 * the work with its HRESULT, before anything is saved.
 */
#include "round_trip/written_library.h"

#include <oaidl.h>

#include <vector>

#include "common/com_ptr.h"
#include "common/return_if_failed.h"
#include "typelib/type_services.h"

namespace {

// The creation interfaces declare their text parameters without const. The cast lets literals
// through, so it suits only calls that read the text.
LPOLESTR Text(const wchar_t* text) { return const_cast<LPOLESTR>(text); }

// The six GUIDs differ in their last byte alone, 01 to 06; a further type needs a value of its
// own.
constexpr GUID kLibrary = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x01}};
constexpr GUID kModule = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x02}};
constexpr GUID kEnum = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x03}};
constexpr GUID kCoclass = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x04}};
constexpr GUID kInterface = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x05}};
constexpr GUID kNotAnInterface = {0x5d2e7c10, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x06}};
// The GUIDs of custom data: 0x5d2e7d00 and on.
GUID CustomGuid(unsigned long n) { return {0x5d2e7d00 + n, 0x4a1b, 0x4e0c, {0x9b, 0x3e, 0x6f, 0x21, 0x0a, 0x7c, 0x55, 0x00}}; }

// A template because ICreateTypeLib2 and ICreateTypeInfo2 each declare their own SetCustData. The
// number picks the GUID: 4 gives 0x5d2e7d04 as its first part.
template <class Owner>
HRESULT SetCustom(Owner* owner, unsigned long n, VARIANT value) {
  GUID guid = CustomGuid(n);
  return owner->SetCustData(guid, &value);
}

// Stores the 32 bits through the unsigned member whatever vt says, as the union's members share
// storage: -5 passed as 0xFFFFFFFB reads back as -5 under VT_I4. Only 32-bit kinds fit.
VARIANT Number(VARTYPE vt, ULONG value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = vt;
  V_UI4(&v) = value;
  return v;
}

HRESULT AddConstant(ICreateTypeInfo* type, UINT index, const wchar_t* name, VARIANT value,
                    MEMBERID memberId = MEMBERID_NIL, WORD flags = 0) {
  VARDESC desc{};
  // Without an id of its own a constant gets one from its index: index 1 gives 0x40000001.
  desc.memid = memberId != MEMBERID_NIL ? memberId : static_cast<MEMBERID>(0x40000000 + index);
  desc.wVarFlags = flags;
  desc.varkind = VAR_CONST;
  // Points at this function's own copy of the variant, which lives until after AddVarDesc has
  // returned.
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
  // Starts at 0x60000000, apart from the constants' 0x40000000, so a module can hold both without
  // two members sharing an id.
  func.memid = static_cast<MEMBERID>(0x60000000 + index);
  func.funckind = FUNC_STATIC;
  func.invkind = INVOKE_FUNC;
  func.callconv = CC_CDECL;  // widl writes every function as __stdcall
  func.cParams = 1;
  func.lprgelemdescParam = &param;
  func.elemdescFunc.tdesc.vt = VT_I4;
  RETURN_IF_FAILED(type->AddFuncDesc(index, &func));
  // The function's name comes first, then one name for each parameter: with cParams 1 that makes
  // 2.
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

  // Custom data of the library: a text and an unsigned number (widl writes each number as a
  // long). The platform's writer takes no other kinds (DISP_E_BADVARTYPE).
  BSTR text = SysAllocString(L"written at test time");
  VARIANT textValue;
  V_VT(&textValue) = VT_BSTR;
  V_BSTR(&textValue) = text;
  // The result is kept until the string is freed; returning on failure right here would leak it.
  HRESULT hr = SetCustom(library.Get(), 1, textValue);
  SysFreeString(text);
  RETURN_IF_FAILED(hr);
  // 3000000000 is above the largest long, 2147483647: read as signed it would be -1294967296, so a
  // lost VT_UI4 shows.
  RETURN_IF_FAILED(SetCustom(library.Get(), 2, Number(VT_UI4, 3000000000u)));

  ComPtr<ICreateTypeInfo> sizes;
  RETURN_IF_FAILED(library->CreateTypeInfo(Text(L"Sizes"), TKIND_ENUM, sizes.Put()));
  RETURN_IF_FAILED(sizes->SetGuid(kEnum));
  RETURN_IF_FAILED(sizes->SetDocString(Text(L"Gr\u00f6\u00dfen in \u00c4pfeln")));
  // Reused for the constants of three types. AddConstant takes it by value, so a later change
  // leaves earlier constants alone.
  VARIANT value;
  V_VT(&value) = VT_I4;
  V_I4(&value) = 1;
  RETURN_IF_FAILED(AddConstant(sizes.Get(), 0, L"Small", value));
  V_I4(&value) = 10;
  // Attributes that widl takes on no enum constant: documentation, a member id of its own.
  RETURN_IF_FAILED(AddConstant(sizes.Get(), 1, L"Large", value, 0x12345, VARFLAG_FHIDDEN));
  // 1 is the constant's index, not its member id 0x12345.
  RETURN_IF_FAILED(sizes->SetVarDocString(1, Text(L"The larger")));
  ComPtr<ICreateTypeInfo2> sizes2;
  // CreateTypeInfo gives the older interface; SetCustData is on ICreateTypeInfo2 of the same
  // object.
  RETURN_IF_FAILED(sizes->QueryInterface(IID_ICreateTypeInfo2, sizes2.PutVoid()));
  RETURN_IF_FAILED(SetCustom(sizes2.Get(), 4, Number(VT_I4, static_cast<ULONG>(-5))));  // widl takes it in hex
  RETURN_IF_FAILED(sizes->LayOut());

  // A coclass with custom data, which widl refuses there.
  ComPtr<ICreateTypeInfo> thing;
  RETURN_IF_FAILED(library->CreateTypeInfo(Text(L"WrittenThing"), TKIND_COCLASS, thing.Put()));
  RETURN_IF_FAILED(thing->SetGuid(kCoclass));
  RETURN_IF_FAILED(thing->SetTypeFlags(TYPEFLAG_FCANCREATE));
  ComPtr<ICreateTypeInfo2> thing2;
  RETURN_IF_FAILED(thing->QueryInterface(IID_ICreateTypeInfo2, thing2.PutVoid()));
  RETURN_IF_FAILED(SetCustom(thing2.Get(), 5, Number(VT_I4, 5)));
  RETURN_IF_FAILED(thing->LayOut());

  // An interface whose base is no interface (an enum: the platform's writer lays a structure
  // out otherwise than widl).
  ComPtr<ICreateTypeInfo> record;
  RETURN_IF_FAILED(library->CreateTypeInfo(Text(L"NotAnInterface"), TKIND_ENUM, record.Put()));
  RETURN_IF_FAILED(record->SetGuid(kNotAnInterface));
  V_VT(&value) = VT_I4;
  V_I4(&value) = 1;
  RETURN_IF_FAILED(AddConstant(record.Get(), 0, L"One", value));
  RETURN_IF_FAILED(record->LayOut());
  ComPtr<ICreateTypeInfo> onRecord;
  RETURN_IF_FAILED(library->CreateTypeInfo(Text(L"IOnAStructure"), TKIND_INTERFACE, onRecord.Put()));
  RETURN_IF_FAILED(onRecord->SetGuid(kInterface));
  RETURN_IF_FAILED(onRecord->SetAlignment(sizeof(void*)));  // as widl aligns an interface
  ComPtr<ITypeInfo> recordInfo;
  // AddRefTypeInfo wants the reading interface, so the type being written is asked for its
  // ITypeInfo.
  RETURN_IF_FAILED(record->QueryInterface(IID_ITypeInfo, recordInfo.PutVoid()));
  HREFTYPE base = 0;
  // The handle it gives has meaning only inside onRecord, where AddImplType uses it as the base at
  // index 0.
  RETURN_IF_FAILED(onRecord->AddRefTypeInfo(recordInfo.Get(), &base));
  RETURN_IF_FAILED(onRecord->AddImplType(0, base));
  FUNCDESC method{};
  method.memid = 0x60000000;
  method.funckind = FUNC_PUREVIRTUAL;
  method.invkind = INVOKE_FUNC;
  method.callconv = CC_STDCALL;
  method.elemdescFunc.tdesc.vt = VT_HRESULT;
  RETURN_IF_FAILED(onRecord->AddFuncDesc(0, &method));
  // The method has no parameters, so its own name is the only one.
  LPOLESTR methodName[] = {Text(L"Method")};
  RETURN_IF_FAILED(onRecord->SetFuncAndParamNames(0, methodName, 1));
  RETURN_IF_FAILED(onRecord->LayOut());

  ComPtr<ICreateTypeInfo> module;
  RETURN_IF_FAILED(library->CreateTypeInfo(Text(L"Functions"), TKIND_MODULE, module.Put()));
  RETURN_IF_FAILED(module->SetGuid(kModule));
  RETURN_IF_FAILED(AddFunction(module.Get(), 0, L"Twice"));
  // The variant is still VT_I4 from the constant One; only its number changes.
  V_I4(&value) = 42;
  // Functions and constants are indexed separately, so index 0 is free here although Twice has 0
  // too.
  RETURN_IF_FAILED(AddConstant(module.Get(), 0, L"Answer", value));
  RETURN_IF_FAILED(module->LayOut());
  return library->SaveAllChanges();
}
