/*
 * Checks how the variables of a type info become a VarListInfo: a header with tag, name,
 * documentation and count, and a linked list of members in the platform's order. Enumerations,
 * structures, modules and unions go through readers of one signature, so tables can run the same
 * checks on all four. The type infos come from a library compiled from IDL, from libraries written
 * during the test, and from doubles that report a chosen value or failure. The readers are given
 * an Arena, which has to outlive the records read with it.
 */
#include "typelib/variable_readers.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "common/arena.h"
#include "common/error_codes.h"
#include "typelib/constant_integer.h"
#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/model_walk.h"
#include "support/reader_run.h"
#include "support/typelib_writer.h"

namespace {

using VarListReader = ErrorCode (*)(Arena&, VarListInfo*, ITypeInfo*, const TYPEATTR*);

// Lets a table expect a missing text as "<null>", since a std::string must not be built from a
// null pointer.
std::string Text(const char* text) { return text ? text : "<null>"; }
std::string Narrow(const wchar_t* text) { return std::string(text, text + wcslen(text)); }

VARIANT MakeVariant(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

class VariableReaders : public testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadFixture(L"variables.tlb");
    ASSERT_TRUE(library_);
  }
  // Uses EXPECT because ASSERT needs a function that returns void. The result can therefore be
  // null, and callers must test it before use.
  TypeInfoPtr Type(const wchar_t* name) {
    TypeInfoPtr type = FindTypeInfo(library_.Get(), name);
    EXPECT_TRUE(type) << "no type info named so";
    return type;
  }
  // Returns the record even if the type is missing or the reader fails. The failure is recorded,
  // but the test goes on, so the tests check the list's length or its pointers before they walk
  // it.
  VarListInfo* Read(VarListReader reader, const wchar_t* name) {
    auto* info = arena_.New<VarListInfo>();
    TypeInfoPtr type = Type(name);
    if (!type) return info;
    EXPECT_EQ(RunReader(reader, arena_, info, type.Get()), 0);
    return info;
  }
  TypeLibPtr library_;
  Arena arena_;
};

}  // namespace

// The integer that both readers take from a constant, and the dialog's value on top of it.
TEST(VariantToInt, TakesTheIntegerTypesOnly) {
  // ConstantInteger gives the whole 64-bit value or nothing; VariantToInt gives 32 bits. So a
  // VT_UI4 of 0xFFFFFFFF is 4294967295 for the first and -1 for the second. The 64-bit types are
  // integers to the first, but the second answers -1 for them, as it does for text, reals and
  // flagged types. Its -1 is thus ambiguous: a VT_I1 of 0xFF really has that value.
  constexpr std::nullopt_t none = std::nullopt;
  struct Case {
    VARTYPE vt;
    LONGLONG bits;  // written into the VARIANT's payload
    std::optional<int64_t> integer;  // ConstantInteger's
    int32_t expected;                // VariantToInt's
  } cases[] = {
      {VT_I2, static_cast<SHORT>(-2), -2, -2},
      {VT_I2, 0x8000, -32768, -32768},
      {VT_I4, 40000, 40000, 40000},
      {VT_I4, static_cast<LONG>(0x80000000u), INT_MIN, INT_MIN},
      {VT_I1, 0xFF, -1, -1},
      {VT_UI1, 0xFF, 255, 255},
      {VT_UI2, 0xFFFF, 65535, 65535},
      {VT_UI4, 0xFFFFFFFF, 0xFFFFFFFFll, -1},
      {VT_INT, -7, -7, -7},
      {VT_UINT, 0x80000000, 0x80000000ll, INT_MIN},
      {VT_I8, 5, 5, -1},
      {VT_I8, LLONG_MIN, LLONG_MIN, -1},
      {VT_UI8, 5, 5, -1},
      {VT_UI8, -1, -1, -1},
      {VT_BOOL, 1, none, -1},
      {VT_R8, 0, none, -1},
      {VT_BSTR, 0, none, -1},
      {VT_EMPTY, 0, none, -1},
      {VT_I4 | VT_BYREF, 0, none, -1},
      {VT_I4 | VT_ARRAY, 0, none, -1},
  };
  for (const Case& c : cases) {
    VARIANT v = MakeVariant(c.vt);
    v.llVal = c.bits;
    // Only the bits of the payload's own width count: fill the rest with ones where it shows.
    if (c.vt == VT_I1 || c.vt == VT_UI1) v.llVal = static_cast<LONGLONG>(0x7FFFFF00u | (c.bits & 0xFF));
    // A VT_I2 of 0x8000 is stored as 0x7FFF8000: read at its own width it is -32768, while a read
    // of 32 bits would give 2147450880.
    if (c.vt == VT_I2 || c.vt == VT_UI2) v.llVal = static_cast<LONGLONG>(0x7FFF0000u | (c.bits & 0xFFFF));
    EXPECT_EQ(ConstantInteger(v), c.integer) << "vt " << c.vt << " bits " << c.bits;
    EXPECT_EQ(VariantToInt(v), c.expected) << "vt " << c.vt << " bits " << c.bits;
  }
}

TEST_F(VariableReaders, EnumValuesComeInDeclarationOrder) {
  VarListInfo* info = Read(ReadEnumInfo, L"Colours");
  EXPECT_EQ(info->tag, TAG_ENUM);
  EXPECT_STREQ(info->name, "Colours");
  EXPECT_STREQ(info->docString, "Values in declaration order");
  EXPECT_STREQ(info->helpFile, "<none>");
  EXPECT_EQ(info->count, 5);
  ASSERT_EQ(ListLength(info->members), 5);
  EXPECT_EQ(ListNames(info->members), (std::vector<std::string>{"Zero", "TopBit", "Large", "Negative", "One"}));
  std::vector<int32_t> values;
  for (const MemberEntry* m = info->members; m; m = m->next) {
    values.push_back(m->value);
    EXPECT_EQ(m->tag, TAG_VARIABLE);
    EXPECT_STREQ(m->docString, "<none>");
    EXPECT_EQ(m->typeText, nullptr);
  }
  // IDL's enum values arrive as VT_INT constants.
  EXPECT_EQ(values, (std::vector<int32_t>{0, INT_MIN, 40000, -2, 1}));
}

TEST(EnumWritten, ValueIsTakenFromShortLongAndIntConstantsOnly) {
  // The enumeration reader is narrower than VariantToInt: a VT_UI2 of 65535 gives 65535 there and
  // 0 here. That 0 can't be told from a real one by the value alone.
  TypeLibWriter writer;
  auto type = writer.AddType(L"Mixed", TKIND_ENUM);
  struct Case {
    const wchar_t* name;
    VARTYPE vt;
    LONGLONG bits;
    int32_t value;
  } cases[] = {
      {L"ShortNegative", VT_I2, static_cast<SHORT>(-2), -2},
      {L"LongTopBit", VT_I4, static_cast<LONG>(0x80000000u), INT_MIN},
      {L"LongLarge", VT_I4, 40000, 40000},
      {L"IntNegative", VT_INT, -7, -7},
      {L"UnsignedShort", VT_UI2, 65535, 0},  // another type: no value is taken
      {L"Char", VT_I1, -1, 0},
  };
  UINT index = 0;
  for (const Case& c : cases) {
    VARIANT v = MakeVariant(c.vt);
    v.llVal = c.bits;
    TypeLibWriter::AddConstant(type.Get(), index++, c.name, v);
  }
  TypeLibPtr library = writer.SaveAndLoad();
  ASSERT_TRUE(library);
  TypeInfoPtr info = FindTypeInfo(library.Get(), L"Mixed");
  ASSERT_TRUE(info);
  Arena arena;
  VarListInfo record{};
  ASSERT_EQ(RunReader(ReadEnumInfo, arena, &record, info.Get()), 0);
  // Equal lengths are required first because the loop below steps through the table and the list
  // together and doesn't test m.
  ASSERT_EQ(ListLength(record.members), static_cast<int>(std::size(cases)));
  const MemberEntry* m = record.members;
  for (const Case& c : cases) {
    EXPECT_EQ(Text(m->name), Narrow(c.name));
    EXPECT_EQ(m->value, c.value) << m->name;
    m = m->next;
  }
}

TEST_F(VariableReaders, StructureFieldsKeepTheRenderedTypeTextAndNoDocumentation) {
  VarListInfo* info = Read(ReadRecordInfo, L"Fields");
  EXPECT_EQ(info->tag, TAG_RECORD);
  EXPECT_STREQ(info->name, "Fields");
  EXPECT_STREQ(info->docString, "Fields of every shape");
  EXPECT_EQ(info->count, 4);
  // A plain type such as VT_I4 gets no text and is known by varType alone; pointers and arrays get
  // one. varType holds the outermost code, so "IThing*" is VT_PTR.
  struct Expected {
    const char* name;
    uint32_t varType;
    const char* typeText;
  } expected[] = {
      {"plain", VT_I4, "<null>"},
      {"pointer", VT_PTR, "long *"},
      {"tenLongs", VT_CARRAY, "long [0 ...9 ]"},
      {"thing", VT_PTR, "IThing*"},
  };
  ASSERT_EQ(ListLength(info->members), 4);
  const MemberEntry* m = info->members;
  for (const Expected& e : expected) {
    EXPECT_STREQ(m->name, e.name);
    EXPECT_EQ(m->tag, TAG_VARIABLE);
    EXPECT_EQ(m->varType, e.varType) << e.name;
    EXPECT_EQ(Text(m->typeText), e.typeText) << e.name;
    EXPECT_EQ(m->docString, nullptr) << "a structure's fields carry no documentation";
    EXPECT_EQ(m->value, 0);
    m = m->next;
  }
}

TEST_F(VariableReaders, UnionFieldTextHasOneBlankMoreThanTheStructureField) {
  VarListInfo* structure = Read(ReadRecordInfo, L"Fields");
  VarListInfo* choice = Read(ReadUnionInfo, L"Choice");
  ASSERT_TRUE(structure->members && structure->members->next);
  ASSERT_TRUE(choice->members);
  EXPECT_STREQ(structure->members->next->typeText, "long *");
  // The union reader goes the way of the module reader: a blank after the rendered text,
  // documentation, and -1 as the value, where a structure's field has no such blank, a null
  // docString and 0. Code that compares these texts must allow for both.
  EXPECT_STREQ(choice->members->typeText, "long * ");

  EXPECT_EQ(choice->tag, TAG_UNION);
  EXPECT_STREQ(choice->name, "Choice");
  EXPECT_EQ(choice->count, 2);
  const GUID expectedGuid = {0x3f0e8b20, 0x5a61, 0x4c1e, {0x9d, 0x2b, 0x7e, 0x4a, 0x10, 0xc0, 0xa0, 0x05}};
  EXPECT_TRUE(IsEqualGUID(choice->guid, expectedGuid));
  ASSERT_EQ(ListLength(choice->members), 2);
  const MemberEntry* narrow = choice->members->next;
  EXPECT_STREQ(narrow->name, "narrow");
  EXPECT_EQ(narrow->varType, static_cast<uint32_t>(VT_I2));
  EXPECT_EQ(narrow->typeText, nullptr);
  EXPECT_STREQ(narrow->docString, "<none>");  // read as a module member: documented
  EXPECT_EQ(narrow->value, -1);               // a field is no constant
}

TEST_F(VariableReaders, AliasOfAPointerToAUserType) {
  TypeInfoPtr type = Type(L"ThingPointer");
  ASSERT_TRUE(type);
  AliasInfo alias{};
  ASSERT_EQ(RunReader(ReadAliasInfo, arena_, &alias, type.Get()), 0);
  EXPECT_EQ(alias.tag, TAG_ALIAS);
  EXPECT_STREQ(alias.name, "ThingPointer");
  // The text is that of the type behind the alias, rendered as for a field: the user type's name
  // and a star, with no blank after it.
  EXPECT_STREQ(alias.aliasedType, "IThing*");
  const GUID expectedGuid = {0x3f0e8b20, 0x5a61, 0x4c1e, {0x9d, 0x2b, 0x7e, 0x4a, 0x10, 0xc0, 0xa0, 0x06}};
  EXPECT_TRUE(IsEqualGUID(alias.guid, expectedGuid));
}

// Module constants and variables, written with the platform's writer (IDL puts none in a
// module). Its VT_R8 constant comes from the test double: the platform can't read one back.
class ModuleConstants : public testing::Test {
 protected:
  void SetUp() override {
    TypeLibWriter writer;
    auto module = writer.AddType(L"Constants", TKIND_MODULE);
    UINT index = 0;
    // Positions follow the order of the calls, and the tests rely on them: 2 is Text, 3 is Real
    // and 6 is Pointer. A constant put in between shifts them.
    auto constant = [&](const wchar_t* name, VARIANT v) { TypeLibWriter::AddConstant(module.Get(), index++, name, v); };
    VARIANT v = MakeVariant(VT_UI2);
    v.uiVal = 65535;
    constant(L"Word", v);
    v = MakeVariant(VT_I1);
    v.cVal = -1;
    constant(L"MinusOne", v);
    v = MakeVariant(VT_BSTR);
    v.bstrVal = SysAllocString(L"text");
    constant(L"Text", v);
    // A VARIANT has no destructor, and the next assignment to v overwrites the pointer, so the
    // string is freed here, after the call that reads it.
    SysFreeString(v.bstrVal);
    v = MakeVariant(VT_I4);
    TypeLibWriter::AddConstant(module.Get(), index++, L"Real", v, VT_R8);  // the double reports 2.5
    v = MakeVariant(VT_BOOL);
    v.boolVal = VARIANT_TRUE;
    constant(L"Flag", v);
    v = MakeVariant(VT_I4);
    v.lVal = 7;
    constant(L"Seven", v);
    TYPEDESC pointee{};
    pointee.vt = VT_I4;
    TYPEDESC pointer{};
    pointer.vt = VT_PTR;
    pointer.lptdesc = &pointee;
    // Added without the helper because this member is a variable: VAR_STATIC comes with no
    // constant value. pointee must still be alive at AddVarDesc, since the copied tdesc points at
    // it.
    VARDESC variable{};
    variable.memid = 0x40000000 + index;
    variable.varkind = VAR_STATIC;
    variable.elemdescVar.tdesc = pointer;
    ASSERT_EQ(module->AddVarDesc(index, &variable), S_OK);
    ASSERT_EQ(module->SetVarName(index, const_cast<LPOLESTR>(L"Pointer")), S_OK);
    library_ = writer.SaveAndLoad();
    ASSERT_TRUE(library_);
    TypeInfoPtr written = FindTypeInfo(library_.Get(), L"Constants");
    ASSERT_TRUE(written);
    TypeInfoFaults shapes;
    VARIANT real = MakeVariant(VT_R8);
    real.dblVal = 2.5;
    // Takes the place of what the platform returns for the constant at position 3, so the reader
    // meets a real VT_R8 value.
    shapes.constantAt[3] = real;
    type_ = MakeFaultyTypeInfo(written.Get(), shapes);
  }
  TypeLibPtr library_;
  TypeInfoPtr type_;
  Arena arena_;
};

// Rows with -1 have different causes: MinusOne holds that value, Text, Real and Flag are no
// integers, and Pointer has no value at all. The varType and the kept constant's vt tell them
// apart.
TEST_F(ModuleConstants, ValuesAsVariantToIntGivesThem) {
  VarListInfo module{};
  ASSERT_EQ(RunReader(ReadModuleInfo, arena_, &module, type_.Get()), 0);
  EXPECT_EQ(module.tag, TAG_MODULE);
  EXPECT_STREQ(module.name, "Constants");
  EXPECT_EQ(module.count, 7);
  struct Expected {
    const char* name;
    uint32_t varType;
    int32_t value;
    const char* typeText;
  } expected[] = {
      {"Word", VT_UI2, 65535, "<null>"}, {"MinusOne", VT_I1, -1, "<null>"}, {"Text", VT_BSTR, -1, "<null>"},
      {"Real", VT_R8, -1, "<null>"},     {"Flag", VT_BOOL, -1, "<null>"},   {"Seven", VT_I4, 7, "<null>"},
      {"Pointer", VT_PTR, -1, "long * "},  // a variable, no constant: nothing to take a value from
  };
  ASSERT_EQ(ListLength(module.members), 7);
  const MemberEntry* m = module.members;
  for (const Expected& e : expected) {
    EXPECT_STREQ(m->name, e.name);
    EXPECT_EQ(m->tag, TAG_VARIABLE);
    EXPECT_EQ(m->varType, e.varType) << e.name;
    EXPECT_EQ(m->value, e.value) << e.name;
    EXPECT_EQ(Text(m->typeText), e.typeText) << e.name;
    EXPECT_STREQ(m->docString, "<none>");
    m = m->next;
  }
  // The string constant belonged to the released VARDESC: the model keeps its type, no pointer.
  const MemberEntry* text = ListAt(module.members, 2);
  EXPECT_EQ(text->constant.vt, VT_BSTR);
  EXPECT_EQ(text->constant.bstrVal, nullptr);
  EXPECT_EQ(ListAt(module.members, 0)->constant.vt, VT_UI2);
  EXPECT_EQ(ListAt(module.members, 6)->constant.vt, VT_EMPTY);
}

TEST(VariableReadersEmpty, TypesWithoutVariablesHaveACompleteHeaderAndNoMembers) {
  TypeLibWriter writer;
  struct Case {
    const wchar_t* name;
    TYPEKIND kind;
    VarListReader reader;
    int32_t tag;
  } cases[] = {
      {L"NoValues", TKIND_ENUM, ReadEnumInfo, TAG_ENUM},
      {L"NoFields", TKIND_RECORD, ReadRecordInfo, TAG_RECORD},
      {L"NoConstants", TKIND_MODULE, ReadModuleInfo, TAG_MODULE},
      {L"NoChoices", TKIND_UNION, ReadUnionInfo, TAG_UNION},
  };
  // All four types must be written before the library is saved; the second loop reads them back
  // from the loaded one.
  for (const Case& c : cases) {
    auto type = writer.AddType(c.name, c.kind);
    type->SetDocString(const_cast<LPOLESTR>(L"empty"));
  }
  TypeLibPtr library = writer.SaveAndLoad();
  ASSERT_TRUE(library);
  Arena arena;
  for (const Case& c : cases) {
    TypeInfoPtr type = FindTypeInfo(library.Get(), c.name);
    ASSERT_TRUE(type);
    VarListInfo info{};
    // The address just has to be non-null; it is compared and not followed. A reader that left
    // members alone for a type without variables would fail the check for null below.
    info.members = reinterpret_cast<MemberEntry*>(&info);  // the reader must clear it
    ASSERT_EQ(RunReader(c.reader, arena, &info, type.Get()), 0);
    EXPECT_EQ(info.tag, c.tag);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.members, nullptr);
    EXPECT_EQ(Text(info.name), Narrow(c.name));
    EXPECT_STREQ(info.docString, "empty");
    EXPECT_STREQ(info.helpFile, "<none>");
  }
}

TEST_F(VariableReaders, ModuleThatDeclaresOnlyFunctionsHasNoMembers) {
  auto* info = arena_.New<VarListInfo>();
  info->members = reinterpret_cast<MemberEntry*>(info);
  TypeInfoPtr type = Type(L"OnlyFunctions");
  ASSERT_TRUE(type);
  ASSERT_EQ(RunReader(ReadModuleInfo, arena_, info, type.Get()), 0);
  EXPECT_EQ(info->tag, TAG_MODULE);
  // The count covers the module's variables, so its functions don't show in it.
  EXPECT_EQ(info->count, 0);
  EXPECT_EQ(info->members, nullptr);
  EXPECT_STREQ(info->name, "OnlyFunctions");
  EXPECT_STREQ(info->docString, "Functions only");
}

TEST_F(VariableReaders, FailedVarDescEndsEachReaderWithNoVarDesc) {
  TypeLibWriter writer;
  // The failure is set at index 1, so each type in the table needs at least two variables; the
  // module gets its two here.
  auto module = writer.AddType(L"TwoConstants", TKIND_MODULE);
  VARIANT v = MakeVariant(VT_I4);
  TypeLibWriter::AddConstant(module.Get(), 0, L"A", v);
  TypeLibWriter::AddConstant(module.Get(), 1, L"B", v);
  TypeLibPtr written = writer.SaveAndLoad();
  ASSERT_TRUE(written);

  struct Case {
    const char* what;
    ITypeLib* library;
    const wchar_t* type;
    VarListReader reader;
  } cases[] = {
      {"enum", library_.Get(), L"Colours", ReadEnumInfo},
      {"structure", library_.Get(), L"Fields", ReadRecordInfo},
      {"module", written.Get(), L"TwoConstants", ReadModuleInfo},
      {"union", library_.Get(), L"Choice", ReadUnionInfo},
  };
  // Compared as a difference and not with zero, so doubles that are alive elsewhere don't matter.
  // The loop's type infos are gone at the end of each turn, before the second count.
  FaultyTally before = CountFaultyObjects();
  for (const Case& c : cases) {
    TypeInfoPtr real = FindTypeInfo(c.library, c.type);
    ASSERT_TRUE(real) << c.what;
    TypeInfoPtr faulty = MakeFaultyTypeInfo(real.Get(), FailVarDescAt(1));
    VarListInfo info{};
    EXPECT_EQ(RunReader(c.reader, arena_, &info, faulty.Get()), ERR_NO_VARDESC) << c.what;
    // The first member is read, the failing one stays linked as the last node.
    ASSERT_EQ(ListLength(info.members), 2) << c.what;
    EXPECT_NE(info.members->name, nullptr) << c.what;
    // A member is linked before its description has been read, so after an error a walk of the
    // list meets a last node without a name.
    EXPECT_EQ(info.members->next->name, nullptr) << c.what;
    EXPECT_EQ(info.members->next->next, nullptr) << c.what;
  }
  FaultyTally after = CountFaultyObjects();
  EXPECT_EQ(after.liveDoubles, before.liveDoubles);
  EXPECT_EQ(after.openDescriptions, before.openDescriptions) << "every VARDESC and TYPEATTR released";
}
