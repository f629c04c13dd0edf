// The full reader: what the dialog's model leaves out (parameter flags and defaults, every
// name, implemented types' flags, the vtable behind a dual interface, other libraries' types),
// and that strange libraries neither crash it nor leave anything unreleased.
#include "typelib/full_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/typelib_writer.h"
#include "typelib/type_services.h"

namespace {

// A failed read is recorded without ending the test, and whatever was read is returned. The
// callers therefore check each lookup with ASSERT_TRUE before they use it.
FullLibrary ReadFixture(const wchar_t* file) {
  FullLibrary library;
  EXPECT_EQ(ReadFullLibraryFile(FixturePath(file).c_str(), library), ERR_NONE);
  return library;
}

// The result points into library.types, so it holds only while the library lives and its list
// stays unchanged. Null means that no type has the name.
const FullTypeInfo* TypeNamed(const FullLibrary& library, const std::string& name) {
  for (const FullTypeInfo& type : library.types)
    if (type.name == name) return &type;
  return nullptr;
}

// The name alone isn't enough, because a property's get and put share it: "Size" is found once as
// INVOKE_PROPERTYGET and once as INVOKE_PROPERTYPUT.
const FullFunc* FuncNamed(const std::vector<FullFunc>& funcs, const std::string& name, INVOKEKIND kind = INVOKE_FUNC) {
  for (const FullFunc& func : funcs)
    if (func.name == name && func.invokeKind == kind) return &func;
  return nullptr;
}

const FullVar* VarNamed(const FullTypeInfo& type, const std::string& name) {
  for (const FullVar& var : type.vars)
    if (var.name == name) return &var;
  return nullptr;
}

}  // namespace

TEST(FullReader, ParametersKeepEveryNameFlagAndDefault) {
  FullLibrary library = ReadFixture(L"functions.dll");
  const FullTypeInfo* methods = TypeNamed(library, "IMethods");
  ASSERT_TRUE(methods);
  const FullFunc* many = FuncNamed(methods->view.funcs, "Many");
  ASSERT_TRUE(many);
  // Indexes start at 0, so the 25th parameter, p25, is params[24]. Checking the last name shows
  // that the names run to the end of the list.
  ASSERT_EQ(many->params.size(), 25u) << "GetNames has room for every parameter, not twenty names";
  EXPECT_EQ(many->params[24].name, "p25");

  const FullFunc* optional = FuncNamed(methods->view.funcs, "Optional");
  ASSERT_TRUE(optional);
  ASSERT_EQ(optional->params.size(), 2u);
  // The two parameters tell optional apart from having a default: the first may be left out but
  // carries no value, the second may be left out and then stands for the VT_I4 value 3.
  EXPECT_EQ(optional->params[0].flags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
  EXPECT_FALSE(optional->params[0].hasDefault);
  EXPECT_EQ(optional->params[1].flags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  ASSERT_TRUE(optional->params[1].hasDefault);
  EXPECT_EQ(optional->params[1].defaultValue.vt, VT_I4);
  EXPECT_EQ(optional->params[1].defaultValue.integer, 3);

  const FullFunc* get = FuncNamed(methods->view.funcs, "Size", INVOKE_PROPERTYGET);
  ASSERT_TRUE(get);
  // The getter's value comes back through a parameter marked out and retval. Its type, a pointer
  // to a long, is stored as one VT_PTR step with VT_I4 as what remains at the end.
  ASSERT_EQ(get->params.size(), 1u);
  EXPECT_EQ(get->params[0].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  ASSERT_EQ(get->params[0].type.steps.size(), 1u);
  EXPECT_EQ(get->params[0].type.steps[0].vt, VT_PTR);
  EXPECT_EQ(get->params[0].type.vt, VT_I4);
  EXPECT_TRUE(FuncNamed(methods->view.funcs, "Size", INVOKE_PROPERTYPUT));
  EXPECT_EQ(FuncNamed(methods->view.funcs, "Pair")->doc.docString, "Two named parameters");
}

TEST(FullReader, ImplementedTypesKeepTheirFlagsAndLibraries) {
  FullLibrary library = ReadFixture(L"functions.dll");
  const FullTypeInfo* mixed = TypeNamed(library, "Mixed");
  ASSERT_TRUE(mixed);
  // The order of the implemented types matters here: the default interface first, one without
  // flags second, and the event source, a dispinterface, third.
  ASSERT_EQ(mixed->view.impls.size(), 3u);
  EXPECT_EQ(mixed->view.impls[0].ref.name, "IMethods");
  EXPECT_EQ(mixed->view.impls[0].flags, IMPLTYPEFLAG_FDEFAULT);
  EXPECT_EQ(mixed->view.impls[1].flags, 0);
  EXPECT_TRUE(mixed->view.impls[2].flags & IMPLTYPEFLAG_FSOURCE);
  EXPECT_EQ(mixed->view.impls[2].ref.kind, TKIND_DISPATCH);
  // A localIndex of 0 or more is a position in library.types, so following it must lead back to
  // the type that the reference names.
  EXPECT_GE(mixed->view.impls[0].ref.localIndex, 0);
  EXPECT_EQ(library.types[mixed->view.impls[0].ref.localIndex].name, "IMethods");

  // IFoo derives from IUnknown of stdole2.tlb, whose file the importlib names.
  const FullTypeInfo* foo = TypeNamed(library, "IFoo");
  ASSERT_TRUE(foo);
  ASSERT_EQ(foo->view.impls.size(), 1u);
  const FullTypeRef& base = foo->view.impls[0].ref;
  EXPECT_EQ(base.name, "IUnknown");
  // A type of another library has localIndex -1. It is found through importIndex, which gives the
  // library, and externalIndex, which gives the type's own description.
  EXPECT_EQ(base.localIndex, -1);
  ASSERT_GE(base.importIndex, 0);
  EXPECT_EQ(library.imports[base.importIndex].fileName, "stdole2.tlb");
  EXPECT_EQ(library.imports[base.importIndex].majorVersion, 2);
  // The import lists names beyond the one that IFoo refers to: IDispatch is looked for although
  // the base is IUnknown.
  const std::vector<std::string>& names = library.imports[base.importIndex].typeNames;
  EXPECT_NE(std::find(names.begin(), names.end(), "IDispatch"), names.end());
  // Another library's type is read whole, as IDL must declare it.
  ASSERT_GE(base.externalIndex, 0);
  EXPECT_EQ(library.externals[base.externalIndex].name, "IUnknown");
  // The three functions of IUnknown are QueryInterface, AddRef and Release.
  EXPECT_EQ(library.externals[base.externalIndex].view.funcs.size(), 3u);
}

TEST(FullReader, ADualInterfaceHasItsVtableBehindIt) {
  FullLibrary library = ReadFixture(L"functions.dll");
  const FullTypeInfo* dual = TypeNamed(library, "IDual");
  ASSERT_TRUE(dual);
  // The type itself still reports TKIND_DISPATCH. The vtable side is kept apart in dualInterface,
  // so reading one side doesn't replace the other.
  EXPECT_EQ(dual->kind, TKIND_DISPATCH);
  ASSERT_TRUE(dual->hasDualInterface);
  ASSERT_EQ(dual->dualInterface.funcs.size(), 2u) << "its own methods, in their vtable form";
  // In the vtable form the function returns an HRESULT, while its member id stays the dispatch id
  // 2.
  const FullFunc& stop = dual->dualInterface.funcs[1];
  EXPECT_EQ(stop.name, "Stop");
  EXPECT_EQ(stop.memberId, 2);
  EXPECT_EQ(stop.result.vt, VT_HRESULT);
  // Methods inherited from IDispatch aren't among the two functions above. The inheritance shows
  // as a single implemented type instead.
  ASSERT_EQ(dual->dualInterface.impls.size(), 1u);
  EXPECT_EQ(dual->dualInterface.impls[0].ref.name, "IDispatch");
}

TEST(FullReader, TypeDescriptionsAreFlattenedOutermostFirst) {
  FullLibrary library = ReadFixture(L"typetexts.dll");
  const FullTypeInfo* shapes = TypeNamed(library, "Shapes");
  ASSERT_TRUE(shapes);
  // Each case gives the wrappers from the outside in and then the type they end at. For
  // pointerToPointer, two VT_PTR steps lead to VT_I4; plain has no step at all, so its list is
  // empty.
  struct Case {
    const char* field;
    std::vector<VARTYPE> steps;
    VARTYPE element;
  } cases[] = {
      {"plain", {}, VT_I4},
      {"pointerToPointer", {VT_PTR, VT_PTR}, VT_I4},
      {"safeArrayOfStrings", {VT_SAFEARRAY}, VT_BSTR},
      {"pointerToUser", {VT_PTR}, VT_USERDEFINED},
      {"fourPoints", {VT_CARRAY}, VT_USERDEFINED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const FullVar* var = VarNamed(*shapes, c.field);
    ASSERT_TRUE(var);
    // The vt values are copied out because a step also carries array bounds, which these cases
    // don't compare.
    std::vector<VARTYPE> steps;
    for (const FullTypeStep& step : var->type.steps) steps.push_back(step.vt);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(var->type.vt, c.element);
    EXPECT_FALSE(var->type.cut);
  }
  const FullVar* grid = VarNamed(*shapes, "twoByThree");
  ASSERT_TRUE(grid);
  // An array of two dimensions is one VT_CARRAY-style step with two bounds, not two nested steps.
  // The bounds keep the declared order, 2 and then 3.
  ASSERT_EQ(grid->type.steps.size(), 1u);
  ASSERT_EQ(grid->type.steps[0].bounds.size(), 2u);
  EXPECT_EQ(grid->type.steps[0].bounds[0].cElements, 2u);
  EXPECT_EQ(grid->type.steps[0].bounds[1].cElements, 3u);
  EXPECT_EQ(VarNamed(*shapes, "fourPoints")->type.ref.name, "POINT2");
}

TEST(FullReader, ConstantsModulesAndAliases) {
  FullLibrary library = ReadFixture(L"variables.dll");
  const FullTypeInfo* colours = TypeNamed(library, "Colours");
  ASSERT_TRUE(colours);
  // The bits 0x80000000 are a negative number in a signed 32-bit value, so the constant must read
  // as -2147483648 and not as 2147483648.
  EXPECT_EQ(VarNamed(*colours, "TopBit")->value.integer, static_cast<int32_t>(0x80000000));
  EXPECT_EQ(VarNamed(*colours, "Negative")->value.integer, -2);
  EXPECT_EQ(VarNamed(*colours, "Negative")->varKind, VAR_CONST);
  const FullTypeInfo* module = TypeNamed(library, "OnlyFunctions");
  ASSERT_TRUE(module);
  EXPECT_EQ(module->dllName, "variables.dll");
  ASSERT_EQ(module->view.funcs.size(), 1u);
  // A module's function is static and lives in a DLL, so it has an entry there, and the module's
  // dllName says which DLL that is.
  EXPECT_TRUE(module->view.funcs[0].hasEntry);
  EXPECT_EQ(module->view.funcs[0].funcKind, FUNC_STATIC);
  const FullTypeInfo* alias = TypeNamed(library, "ThingPointer");
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->kind, TKIND_ALIAS);
  ASSERT_EQ(alias->aliased.steps.size(), 1u);
  EXPECT_EQ(alias->aliased.ref.name, "IThing");
  // The extra parentheses are needed: the preprocessor would otherwise split the GUID at the
  // commas inside its braces and take them for more macro arguments.
  EXPECT_EQ(alias->guid, (GUID{0x3f0e8b20, 0x5a61, 0x4c1e, {0x9d, 0x2b, 0x7e, 0x4a, 0x10, 0xc0, 0xa0, 0x06}}));
}

TEST(FullReader, TextsAreUtf8WholeAndUncut) {
  TypeLibWriter writer(L"Umlaute");
  // The one non-ASCII character stands last, after 3000 others, so a text cut anywhere would lose
  // it and the comparison below would fail.
  std::wstring longDoc(3000, L'x');
  longDoc += L"\u00C4";
  ComPtr<ICreateTypeInfo> type = writer.AddType(L"Gr\u00F6\u00DFe", TKIND_RECORD);
  ASSERT_EQ(type->SetDocString(const_cast<LPOLESTR>(longDoc.c_str())), S_OK);
  ASSERT_TRUE(writer.SaveAndLoad());
  FullLibrary library;
  ASSERT_EQ(ReadFullLibraryFile(writer.Path().c_str(), library), ERR_NONE);
  ASSERT_EQ(library.types.size(), 1u);
  // The literal is split before the e because a hexadecimal escape takes every hex digit that
  // follows; \x9Fe would be read as one number. The bytes C3 B6 and C3 9F are UTF-8 for the two
  // non-ASCII letters of the name.
  EXPECT_EQ(library.types[0].name,
            "Gr\xC3\xB6\xC3\x9F"
            "e");
  EXPECT_EQ(library.types[0].doc.docString, std::string(3000, 'x') + "\xC3\x84");
}

// An alias of itself is read as a reference to itself, once, without following it.
TEST(FullReader, AnAliasOfItselfIsReadOnce) {
  TypeLibWriter writer(L"Loops");
  ComPtr<ICreateTypeInfo> alias = writer.AddType(L"Itself", TKIND_ALIAS);
  ComPtr<ITypeInfo> info;
  // The type under construction is asked for its own ITypeInfo, which is then added as a reference
  // to itself. The handle in self makes the alias's target the alias.
  ASSERT_EQ(alias->QueryInterface(IID_ITypeInfo, info.PutVoid()), S_OK);
  HREFTYPE self = 0;
  ASSERT_EQ(alias->AddRefTypeInfo(info.Get(), &self), S_OK);
  TYPEDESC desc{};
  desc.vt = VT_USERDEFINED;
  desc.hreftype = self;
  ASSERT_EQ(alias->SetTypeDescAlias(&desc), S_OK);
  ASSERT_TRUE(writer.SaveAndLoad());
  FullLibrary library;
  ASSERT_EQ(ReadFullLibraryFile(writer.Path().c_str(), library), ERR_NONE);
  ASSERT_EQ(library.types.size(), 1u);
  EXPECT_EQ(library.types[0].aliased.vt, VT_USERDEFINED);
  EXPECT_EQ(library.types[0].aliased.ref.name, "Itself");
  // The library has one type, so a reference to itself must point to index 0. A reader that
  // followed the target without noticing the loop wouldn't come to an end.
  EXPECT_EQ(library.types[0].aliased.ref.localIndex, 0);
}

// A type description is followed as deep as the dialog follows arrays of arrays; a step below
// those is cut.
TEST(FullReader, FollowsATypeDescriptionAsDeepAsTheDialog) {
  // The descriptions point to one another by address. A deque keeps its elements in place when
  // more are pushed at the end, while a vector could move them and leave lptdesc dangling.
  std::deque<TYPEDESC> chain;
  // Builds the chain from the inside out and returns its outermost link by value. With depth 2,
  // the first turn stores VT_I4 and makes a pointer to it; the second stores that pointer and
  // makes a pointer to the pointer. Depth 0 would give a plain VT_I4.
  auto pointers = [&chain](int depth) {
    TYPEDESC desc{};
    desc.vt = VT_I4;
    for (int i = 0; i < depth; ++i) {
      chain.push_back(desc);
      desc = {};
      desc.vt = VT_PTR;
      desc.lptdesc = &chain.back();
    }
    return desc;
  };
  // One below the limit, the limit itself and one above it, so that a limit shifted by one in
  // either direction shows.
  const int depths[] = {MAX_TYPE_DEPTH - 1, MAX_TYPE_DEPTH, MAX_TYPE_DEPTH + 1};
  TypeLibWriter writer(L"Deep");
  ComPtr<ICreateTypeInfo> type = writer.AddType(L"Deep", TKIND_RECORD);
  for (UINT i = 0; i < 3; ++i)
    TypeLibWriter::AddField(type.Get(), i, (L"field" + std::to_wstring(i)).c_str(), pointers(depths[i]));
  ASSERT_TRUE(writer.SaveAndLoad());
  FullLibrary library;
  ASSERT_EQ(ReadFullLibraryFile(writer.Path().c_str(), library), ERR_NONE);
  ASSERT_EQ(library.types.size(), 1u);
  ASSERT_EQ(library.types[0].vars.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(depths[i]);
    const FullType& read = library.types[0].vars[i].type;
    // With MAX_TYPE_DEPTH + 1 pointers the reader keeps MAX_TYPE_DEPTH steps and sets cut. The two
    // shallower fields keep all their steps and aren't marked.
    const bool deeper = depths[i] > MAX_TYPE_DEPTH;
    EXPECT_EQ(read.cut, deeper);
    EXPECT_EQ(read.steps.size(), static_cast<size_t>(deeper ? MAX_TYPE_DEPTH : depths[i]));
    // A cut description never reached the VT_I4 at its end, so its vt isn't checked.
    if (!deeper) {
      EXPECT_EQ(read.vt, VT_I4);
    }
  }
}

TEST(FullReader, NoLibraryIsAnError) {
  FullLibrary library;
  // A name is put in beforehand so that the test can tell a cleared record from one that was left
  // alone.
  library.name = "left over";
  Outcome missing = ReadFullLibraryFile(L"C:\\nowhere\\none.tlb", library);
  EXPECT_EQ(missing.Code(), ERR_LOAD_LIBRARY);
  // The platform's reason is kept beside the program's code.
  ASSERT_TRUE(missing.PlatformCode());
  EXPECT_TRUE(FAILED(*missing.PlatformCode())) << std::hex << *missing.PlatformCode();
  EXPECT_EQ(library.name, "") << "the record is cleared first";
  // A null library gives the same code as a file that can't be loaded.
  EXPECT_EQ(ReadFullLibrary(nullptr, library), ERR_LOAD_LIBRARY);
}

// What the platform fails to hand out is a problem of its type; the reader goes on with the
// next member or type, and gives back everything it was handed.
TEST(FullReader, FailuresAreKeptAsProblemsAndReadingGoesOn) {
  TypeLibPtr real = LoadFixture(L"functions.tlb");
  ASSERT_TRUE(real);
  // The index of IMethods is looked up rather than written down, because the faults below are set
  // by index.
  UINT methods = 0;
  for (UINT i = 0; i < real->GetTypeInfoCount(); ++i) {
    Bstr name;
    real->GetDocumentation(static_cast<INT>(i), name.Put(), nullptr, nullptr, nullptr);
    if (name.Get() && std::wstring(name.Get()) == L"IMethods") methods = i;
  }
  // The counts are compared as a difference around the inner block. Its closing brace releases the
  // faulty library and the record, so what is still counted afterwards was not given back.
  FaultyTally before = CountFaultyObjects();
  {
    TypeLibFaults faults;
    // Two separate failures: the library refuses to hand out type 0 at all, and IMethods refuses
    // the description of its function 2.
    faults.typeInfoAt = 0;
    faults.typeInfos[static_cast<int>(methods)] = FailFuncDescAt(2);
    TypeLibPtr faulty = MakeFaultyTypeLib(real.Get(), faults);
    FullLibrary library;
    ASSERT_EQ(ReadFullLibrary(faulty.Get(), library), ERR_NONE);
    // The type that couldn't be fetched still takes up its place, which keeps the indexes of the
    // other types right; library.types[methods] below depends on that.
    ASSERT_EQ(library.types.size(), real->GetTypeInfoCount());
    ASSERT_EQ(library.types[0].problems.size(), 1u);
    EXPECT_NE(library.types[0].problems[0].find("GetTypeInfo of type 0 failed"), std::string::npos);
    const FullTypeInfo& type = library.types[methods];
    ASSERT_EQ(type.problems.size(), 1u);
    EXPECT_NE(type.problems[0].find("GetFuncDesc of function 2 failed"), std::string::npos);
    // A failed function leaves no gap, unlike a failed type. IMethods has eight functions; without
    // the one at index 2, GiveFoo moves from index 3 to 2.
    EXPECT_EQ(type.view.funcs.size(), 7u) << "the other functions are read";
    EXPECT_EQ(type.view.funcs[2].name, "GiveFoo");
  }
  FaultyTally after = CountFaultyObjects();
  EXPECT_EQ(after.liveDoubles, before.liveDoubles);
  EXPECT_EQ(after.openDescriptions, before.openDescriptions);
}
