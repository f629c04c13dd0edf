/*
 * Builds a type library in a temporary file through the platform's creation interfaces and loads
 * it back for reading. The constructor creates the library, AddType gives a type to fill, and the
 * static helpers add members and references to it. SaveAndLoad comes last, since it gives up the
 * library being written. Failed calls are reported as test failures.
 */
#include "support/typelib_writer.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace {
GUID MakeGuid() {
  GUID guid{};
  CoCreateGuid(&guid);
  return guid;
}
}  // namespace

TypeLibWriter::TypeLibWriter(const wchar_t* libraryName) : path_(TempFilePath(L"written", L".tlb")) {
  // The target system follows the test's own architecture: 8-byte pointers give SYS_WIN64, 4-byte
  // ones SYS_WIN32.
  HRESULT hr = CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, path_.c_str(), library_.Put());
  EXPECT_EQ(hr, S_OK) << "CreateTypeLib2";
  if (!library_) return;
  GUID guid = MakeGuid();
  library_->SetGuid(guid);
  library_->SetName(const_cast<LPOLESTR>(libraryName));
  library_->SetVersion(1, 0);
  library_->SetLcid(0);
}

ComPtr<ICreateTypeInfo> TypeLibWriter::AddType(const wchar_t* name, TYPEKIND kind, const GUID* guid) {
  ComPtr<ICreateTypeInfo> type;
  HRESULT hr = library_->CreateTypeInfo(const_cast<LPOLESTR>(name), kind, type.Put());
  EXPECT_EQ(hr, S_OK) << "CreateTypeInfo";
  if (type) type->SetGuid(guid ? *guid : MakeGuid());
  return type;
}

void TypeLibWriter::AddConstant(ICreateTypeInfo* type, UINT index, const wchar_t* name, const VARIANT& value,
                                VARTYPE declared) {
  // The description wants a pointer to a VARIANT it could change, and value is const. The copy is
  // shallow and lives until the call is done.
  VARIANT copy = value;
  VARDESC desc{};
  desc.memid = 0x40000000 + index;
  desc.varkind = VAR_CONST;
  desc.lpvarValue = &copy;
  // VT_EMPTY stands for the value's own type. Another declared type lets the constant's
  // declaration differ from its value, as an enum type might from a plain VT_I4.
  desc.elemdescVar.tdesc.vt = declared == VT_EMPTY ? value.vt : declared;
  EXPECT_EQ(type->AddVarDesc(index, &desc), S_OK) << "AddVarDesc";
  EXPECT_EQ(type->SetVarName(index, const_cast<LPOLESTR>(name)), S_OK) << "SetVarName";
}

void TypeLibWriter::AddField(ICreateTypeInfo* type, UINT index, const wchar_t* name, const TYPEDESC& declared) {
  VARDESC desc{};
  desc.memid = 0x40000000 + index;
  desc.varkind = VAR_PERINSTANCE;
  desc.elemdescVar.tdesc = declared;
  EXPECT_EQ(type->AddVarDesc(index, &desc), S_OK) << "AddVarDesc";
  EXPECT_EQ(type->SetVarName(index, const_cast<LPOLESTR>(name)), S_OK) << "SetVarName";
}

void TypeLibWriter::AddImplementedType(ICreateTypeInfo* type, UINT index, ICreateTypeInfo* implemented) {
  // The reference is made in type, because an HREFTYPE has meaning just within the type info that
  // issued it.
  EXPECT_EQ(type->AddImplType(index, RefTo(type, implemented)), S_OK) << "AddImplType";
}

void TypeLibWriter::ImplementIDispatch(ICreateTypeInfo* type) {
  TypeLibPtr stdole;
  ASSERT_EQ(LoadTypeLib(L"stdole2.tlb", stdole.Put()), S_OK);
  TypeInfoPtr dispatch;
  ASSERT_EQ(stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatch.Put()), S_OK);
  HREFTYPE ref = 0;
  ASSERT_EQ(type->AddRefTypeInfo(dispatch.Get(), &ref), S_OK);
  // Takes index 0, so further implemented types must start at 1. The ASSERTs leave at the first
  // failure, before a null pointer or a reference of 0 is used.
  ASSERT_EQ(type->AddImplType(0, ref), S_OK);
}

HREFTYPE TypeLibWriter::RefTo(ICreateTypeInfo* type, ICreateTypeInfo* referenced) {
  ComPtr<ITypeInfo> info;
  HREFTYPE ref = 0;
  // AddRefTypeInfo takes an ITypeInfo, so the type being written is asked for that interface. If a
  // step fails the result stays 0.
  EXPECT_EQ(referenced->QueryInterface(IID_ITypeInfo, info.PutVoid()), S_OK);
  if (info) {
    EXPECT_EQ(type->AddRefTypeInfo(info.Get(), &ref), S_OK) << "AddRefTypeInfo";
  }
  return ref;
}

void TypeLibWriter::AddFunction(ICreateTypeInfo* type, UINT index, FUNCKIND kind,
                                const std::vector<std::wstring>& names, const TYPEDESC& returned,
                                const std::vector<TYPEDESC>& params) {
  // Holds the parameter descriptions that desc points at, so it must outlive AddFuncDesc. Each
  // parameter is marked as an input.
  std::vector<ELEMDESC> elements(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    elements[i].tdesc = params[i];
    elements[i].paramdesc.wParamFlags = PARAMFLAG_FIN;
  }
  FUNCDESC desc{};
  desc.memid = 0x60000000 + index;
  desc.funckind = kind;
  desc.invkind = INVOKE_FUNC;
  desc.callconv = CC_STDCALL;
  desc.cParams = static_cast<SHORT>(params.size());
  desc.lprgelemdescParam = elements.data();
  desc.elemdescFunc.tdesc = returned;
  EXPECT_EQ(type->AddFuncDesc(index, &desc), S_OK) << "AddFuncDesc";
  std::vector<LPOLESTR> texts;
  // The pointers lead into the strings of names, which stay in place during the call. A function
  // with two parameters passes three names, its own first.
  for (const std::wstring& name : names) texts.push_back(const_cast<LPOLESTR>(name.c_str()));
  EXPECT_EQ(type->SetFuncAndParamNames(index, texts.data(), static_cast<UINT>(texts.size())), S_OK)
      << "SetFuncAndParamNames";
}

TypeLibPtr TypeLibWriter::SaveAndLoad() {
  TypeLibPtr loaded;
  if (!library_) return loaded;
  EXPECT_EQ(library_->SaveAllChanges(), S_OK) << "SaveAllChanges";
  // Gives up the writer's hold on the library before the file is loaded. From here Library()
  // returns null, and a second SaveAndLoad returns an empty pointer.
  library_.Reset();
  EXPECT_EQ(LoadTypeLibEx(path_.c_str(), REGKIND_NONE, loaded.Put()), S_OK) << "loading written library";
  return loaded;
}
