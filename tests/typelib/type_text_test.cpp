/*
 * Checks the text that a type description is turned into: codes looked up in a table, pointers,
 * fixed arrays with their bounds, and user types by name. The descriptions come from a library
 * compiled from IDL, from one written during the test, from structures filled in by hand and from
 * a test double that changes a referenced type's name. TypeDescText returns either a constant or a
 * buffer shared by its calls, so a result must be copied or compared before the next call.
 */
#include "typelib/type_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/typelib_writer.h"

// The blank at the end belongs to the text. A code without a text must give an empty string, not
// null, because EXPECT_STREQ tells the two apart.
TEST(VarTypeName, TableOfCodes) {
  struct Case {
    unsigned vt;
    const char* text;
  } cases[] = {
      {0, "Empty "}, {2, "short "}, {3, "long "}, {8, "unicode string* "}, {12, "variant "},
      {13, ""},  // VT_UNKNOWN has no text
      {15, ""}, {17, "unisgned char "}, {19, "unsigned int "}, {22, "int "}, {23, "unsigned int "},
      {25, "HRESULT "}, {29, ""}, {32, ""}, {36, "record "}, {37, ""}, {63, ""}, {72, "CLSID "},
      {73, ""}, {4094, ""}, {0x0FFF, "bstr blob "}, {0x1000, "vector "}, {0x2000, "array "},
      {0x2003, ""},  // flags are not masked off
      {0x4003, ""}, {0x4000, "by reference "}, {0x8000, "reserved "}, {0xFFFF, "illegal "},
  };
  for (const Case& c : cases) EXPECT_STREQ(VarTypeName(static_cast<VARTYPE>(c.vt)), c.text) << c.vt;
}

// Type texts of the fields of a structure compiled from IDL.
class TypeDescTextOfFields : public testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadFixture(L"typetexts.tlb");
    ASSERT_TRUE(library_);
    shapes_ = FindTypeInfo(library_.Get(), L"Shapes");
    ASSERT_TRUE(shapes_);
  }
  // Copies the text into a string, since the next call reuses the buffer. var stays in scope until
  // then because tdesc lies inside its VARDESC. A missing field gives a text that no row expects.
  std::string TextOf(const wchar_t* field) {
    VarDescPtr var = FindVar(shapes_.Get(), field);
    if (!var) return "<no such field>";
    return TypeDescText(&var->elemdescVar.tdesc, shapes_.Get());
  }
  TypeLibPtr library_;
  TypeInfoPtr shapes_;
};

// A pointer puts a star after the text of what it points to: "long " gives "long *", while a user
// type has no blank at its end and gives "IFoo*". Below a second pointer nothing more is
// described, hence "pointer *". A dimension reads [first ...last ], so ten elements from 0 end at
// 9.
TEST_F(TypeDescTextOfFields, RendersEachShape) {
  struct Case {
    const wchar_t* field;
    const char* text;
  } cases[] = {
      {L"plain", "long "},
      {L"pointerToLong", "long *"},
      {L"pointerToInt", "int *"},
      {L"pointerToPointer", "pointer *"},
      {L"pointerToUser", "IFoo*"},
      {L"safeArrayOfStrings", "unicode string* *"},
      {L"tenLongs", "long [0 ...9 ]"},
      {L"twoByThree", "short [0 ...1 ][0 ...2 ]"},
      {L"fourPoints", "POINT2[0 ...3 ]"},
      {L"onePoint", "POINT2"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.field), c.text) << testing::PrintToString(std::wstring(c.field));
}

TEST_F(TypeDescTextOfFields, PlainTypeIsTheConstantTextNotTheBuffer) {
  VarDescPtr pointer = FindVar(shapes_.Get(), L"pointerToLong");
  VarDescPtr plain = FindVar(shapes_.Get(), L"plain");
  ASSERT_TRUE(pointer && plain);
  // The order matters: this call leaves "long *" in the buffer, and the next one empties it before
  // it returns the table's own text. EXPECT_EQ and EXPECT_NE compare addresses here, not contents.
  const char* buffer = TypeDescText(&pointer->elemdescVar.tdesc, shapes_.Get());
  const char* constant = TypeDescText(&plain->elemdescVar.tdesc, shapes_.Get());
  EXPECT_EQ(constant, VarTypeName(VT_I4));
  EXPECT_NE(constant, buffer);
  EXPECT_STREQ(buffer, "");  // each call empties the shared buffer first
}

TEST_F(TypeDescTextOfFields, UnresolvableUserTypes) {
  TYPEDESC user{};
  user.vt = VT_USERDEFINED;
  user.hreftype = 0x7ffffff0;
  EXPECT_STREQ(TypeDescText(&user, shapes_.Get()), "UnknownCustomType");
  EXPECT_STREQ(UserTypeName(0x7ffffff0, shapes_.Get()), "UnknownCustomType");
  TYPEDESC pointer{};
  pointer.vt = VT_PTR;
  pointer.lptdesc = &user;
  EXPECT_STREQ(TypeDescText(&pointer, shapes_.Get()), "UnknownCustomType*");
  TYPEDESC unknown{};
  unknown.vt = VT_UNKNOWN;
  pointer.lptdesc = &unknown;
  EXPECT_STREQ(TypeDescText(&pointer, shapes_.Get()), "*");
}

// Shapes that IDL can't express, written with the platform's own type library writer.
TEST(TypeDescTextWritten, BoundsAndLongNames) {
  TypeLibWriter writer;
  std::wstring longName(500, L'N');
  // Added first so that it has index 0, by which its stored name is asked for below.
  auto user = writer.AddType(longName.c_str(), TKIND_RECORD);
  TYPEDESC longField{};
  longField.vt = VT_I4;
  TypeLibWriter::AddField(user.Get(), 0, L"value", longField);
  HREFTYPE userRef = 0;
  auto holder = writer.AddType(L"Holder", TKIND_RECORD);
  ComPtr<ITypeInfo> userInfo;
  ASSERT_EQ(user->QueryInterface(IID_ITypeInfo, userInfo.PutVoid()), S_OK);
  ASSERT_EQ(holder->AddRefTypeInfo(userInfo.Get(), &userRef), S_OK);

  // A bound is given as {number of elements, first index}: {3, -2} runs from -2 to -2 + 3 - 1 = 0,
  // and {0, 0} ends at -1. An empty list stands for the 40 dimensions filled in by the loop.
  struct Field {
    const wchar_t* name;
    VARTYPE element;
    std::initializer_list<SAFEARRAYBOUND> bounds;
  } fields[] = {
      {L"emptyDimension", VT_I4, {{0, 0}}},
      {L"fromOne", VT_I2, {{4, 1}}},
      {L"negative", VT_I4, {{3, -2}}},
      {L"longUserArray", VT_USERDEFINED, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}},
      {L"manyDimensions", VT_I4, {}},
  };
  UINT index = 0;
  for (const Field& f : fields) {
    // 40 one-element dimensions make a text longer than the buffer.
    std::vector<SAFEARRAYBOUND> bounds(f.bounds);
    if (bounds.empty()) bounds.assign(40, SAFEARRAYBOUND{1, 0});
    size_t dims = bounds.size();
    // ARRAYDESC declares a single bound, so the further ones lie behind the structure and need
    // storage of their own in the same block.
    std::string storage(sizeof(ARRAYDESC) + dims * sizeof(SAFEARRAYBOUND), '\0');
    auto* array = reinterpret_cast<ARRAYDESC*>(storage.data());
    array->tdescElem.vt = f.element;
    if (f.element == VT_USERDEFINED) array->tdescElem.hreftype = userRef;
    array->cDims = static_cast<USHORT>(dims);
    std::copy(bounds.begin(), bounds.end(), array->rgbounds);
    TYPEDESC desc{};
    desc.vt = VT_CARRAY;
    desc.lpadesc = array;
    TypeLibWriter::AddField(holder.Get(), index++, f.name, desc);
  }
  TypeLibPtr library = writer.SaveAndLoad();
  ASSERT_TRUE(library);
  TypeInfoPtr type = FindTypeInfo(library.Get(), L"Holder");
  ASSERT_TRUE(type);
  auto text = [&](const wchar_t* field) -> std::string {
    VarDescPtr var = FindVar(type.Get(), field);
    return var ? TypeDescText(&var->elemdescVar.tdesc, type.Get()) : "<no such field>";
  };
  EXPECT_EQ(text(L"emptyDimension"), "long [0 ...-1 ]");
  EXPECT_EQ(text(L"fromOne"), "short [1 ...4 ]");
  EXPECT_EQ(text(L"negative"), "long [-2 ...0 ]");
  // Texts that would not fit the 300-byte buffer are cut at its end.
  // (The library keeps at most a few hundred characters of the name.)
  Bstr storedName;
  ASSERT_EQ(library->GetDocumentation(0, storedName.Put(), nullptr, nullptr, nullptr), S_OK);
  std::string whole(ToNarrow(storedName.Get()));
  for (int d = 0; d < 8; ++d) whole += "[0 ...0 ]";
  // Makes sure that there is something to cut: the eight bounds take 72 characters, so the stored
  // name has to supply the rest. The cut text is one character shorter than the buffer, which also
  // holds the terminating zero.
  ASSERT_GT(whole.size(), TYPE_TEXT_SIZE);
  EXPECT_EQ(text(L"longUserArray"), whole.substr(0, TYPE_TEXT_SIZE - 1));
  std::string many = text(L"manyDimensions");
  EXPECT_EQ(many.size(), TYPE_TEXT_SIZE - 1);
  EXPECT_EQ(many.rfind("long [0 ...0 ][0 ...0 ]", 0), 0u);
}

// A user-defined name of 500 characters (longer than the platform's writer keeps) is cut at
// the end of the type text's buffer, alone and inside a fixed array.
TEST_F(TypeDescTextOfFields, LongUserDefinedNamesAreCut) {
  std::wstring longName(500, L'L');
  TypeInfoFaults named;
  named.typeName = longName.c_str();
  TypeInfoFaults faults;
  // The types that the double refers to answer with the long name. The VARDESCs below still come
  // from the real type info; just the name lookup goes through the double.
  faults.referencedFaults = std::make_shared<TypeInfoFaults>(named);
  TypeInfoPtr shapes = MakeFaultyTypeInfo(shapes_.Get(), faults);
  VarDescPtr user = FindVar(shapes_.Get(), L"onePoint");
  VarDescPtr array = FindVar(shapes_.Get(), L"fourPoints");
  ASSERT_TRUE(user && array);
  // UserTypeName gives all 500 characters; the cut is made when TypeDescText fills its buffer. The
  // name alone takes all the room, so neither the array's bounds nor the pointer's star shows.
  EXPECT_EQ(std::string(UserTypeName(user->elemdescVar.tdesc.hreftype, shapes.Get())), std::string(500, 'L'));
  EXPECT_EQ(std::string(TypeDescText(&user->elemdescVar.tdesc, shapes.Get())), std::string(TYPE_TEXT_SIZE - 1, 'L'));
  EXPECT_EQ(std::string(TypeDescText(&array->elemdescVar.tdesc, shapes.Get())), std::string(TYPE_TEXT_SIZE - 1, 'L'));
  TYPEDESC pointer{};
  pointer.vt = VT_PTR;
  pointer.lptdesc = const_cast<TYPEDESC*>(&user->elemdescVar.tdesc);
  EXPECT_EQ(std::string(TypeDescText(&pointer, shapes.Get())), std::string(TYPE_TEXT_SIZE - 1, 'L'));
}

// Arrays of arrays: the innermost element's text, then every level's bounds, innermost first.
// A description that contains itself would never end; every level past MAX_TYPE_DEPTH reads
// as an array without a description.
TEST(TypeDescTextNested, ArraysOfArraysEndAtTheirDepthLimit) {
  // levels[0] is the outermost array; level i has i + 1 elements.
  auto nested = [](int depth, std::vector<ARRAYDESC>& levels) {
    // Sized before an address is taken: each level points at the next, and growing the vector
    // later would leave those pointers dangling. The returned description points into levels too,
    // so it holds until the next call with the same vector.
    levels.assign(depth, ARRAYDESC{});
    for (int i = 0; i < depth; ++i) {
      levels[i].cDims = 1;
      levels[i].rgbounds[0] = {static_cast<ULONG>(i + 1), 0};
      levels[i].tdescElem.vt = i + 1 < depth ? VT_CARRAY : VT_I2;
      if (i + 1 < depth) levels[i].tdescElem.lpadesc = &levels[i + 1];
    }
    TYPEDESC outer{};
    outer.vt = VT_CARRAY;
    outer.lpadesc = levels.data();
    return outer;
  };
  std::vector<ARRAYDESC> levels;
  TYPEDESC three = nested(3, levels);
  EXPECT_STREQ(TypeDescText(&three, nullptr), "short [0 ...2 ][0 ...1 ][0 ...0 ]");

  // Bounds of the deepest levels fill the buffer: a short text shows where the limit falls.
  TYPEDESC deepest = nested(MAX_TYPE_DEPTH, levels);
  levels[0].rgbounds[0].cElements = levels[1].rgbounds[0].cElements = 1;
  // With cDims 0 a level still counts towards the depth but adds no text, so the element's "short
  // " and the two outer bounds are all that shows.
  for (int i = 2; i < MAX_TYPE_DEPTH; ++i) levels[i].cDims = 0;
  EXPECT_STREQ(TypeDescText(&deepest, nullptr), "short [0 ...0 ][0 ...0 ]");
  // One level more and the innermost element is past the limit: "short " is gone, while the bounds
  // of the outer levels remain.
  TYPEDESC tooDeep = nested(MAX_TYPE_DEPTH + 1, levels);
  levels[0].rgbounds[0].cElements = levels[1].rgbounds[0].cElements = 1;
  for (int i = 2; i <= MAX_TYPE_DEPTH; ++i) levels[i].cDims = 0;
  EXPECT_STREQ(TypeDescText(&tooDeep, nullptr), "[0 ...0 ][0 ...0 ]");

  // An array whose element is the array itself.
  ARRAYDESC itself{};
  itself.cDims = 1;
  itself.rgbounds[0] = {2, 0};
  itself.tdescElem.vt = VT_CARRAY;
  itself.tdescElem.lpadesc = &itself;
  TYPEDESC endless{};
  endless.vt = VT_CARRAY;
  endless.lpadesc = &itself;
  // No plain element is ever reached, so the text has no type name: the same bounds once for each
  // level up to the limit, then cut to the buffer.
  std::string expected;
  for (int i = 0; i < MAX_TYPE_DEPTH; ++i) expected += "[0 ...1 ]";
  EXPECT_EQ(std::string(TypeDescText(&endless, nullptr)), expected.substr(0, TYPE_TEXT_SIZE - 1));
}
