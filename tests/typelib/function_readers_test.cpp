/*
 * Checks the readers that turn a type's functions, parameters and dispinterface properties into
 * linked lists. The fixture loads functions.tlb and finds IMethods before each test; the tests
 * then read a list through ReadFunctions or ReadProperties and compare it with fixed values or
 * with the platform's own descriptions. Other tests put a faulty double in front of the real type,
 * to see where the list ends and whether everything handed out was given back.
 */
#include "typelib/function_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/arena.h"
#include "common/error_codes.h"
#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/model_walk.h"

namespace {

// Turns a null text into a visible word, so that a table can expect "<null>" and a failed
// comparison can print it.
std::string Text(const char* text) { return text ? text : "<null>"; }

// The entries are read with arena_, which belongs to the fixture, so a list may be used until the
// test's end and needs no freeing by the test.
class FunctionReaders : public testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadFixture(L"functions.tlb");
    ASSERT_TRUE(library_);
    methods_ = FindTypeInfo(library_.Get(), L"IMethods");
    ASSERT_TRUE(methods_);
  }
  // The caller states how many functions to read and which code to expect, so the same helper
  // serves the empty list and the failing one.
  FunctionEntry* ReadMethods(ITypeInfo* type, int count = 8, int expected = 0) {
    // The starting value is deliberately neither null nor a list. If the reader left head alone
    // when there is nothing to read, the test for a null head would notice.
    FunctionEntry* head = reinterpret_cast<FunctionEntry*>(this);  // must be overwritten
    EXPECT_EQ(ReadFunctions(arena_, type, count, &head), expected);
    return head;
  }
  TypeLibPtr library_;
  TypeInfoPtr methods_;
  Arena arena_;
};

}  // namespace

TEST_F(FunctionReaders, OneEntryPerFunctionInIndexOrder) {
  FunctionEntry* head = ReadMethods(methods_.Get());
  // Size appears twice because the put and the get are separate functions, at indexes 5 and 6.
  EXPECT_EQ(ListNames(head), (std::vector<std::string>{"Pair", "Out", "TakeFoo", "GiveFoo", "Many", "Size", "Size",
                                                       "Optional"}));
  EXPECT_EQ(ListAt(head, 7)->next, nullptr);
  for (const FunctionEntry* f = head; f; f = f->next) {
    EXPECT_EQ(f->tag, TAG_FUNCTION);
    EXPECT_EQ(f->funcKind, static_cast<uint32_t>(FUNC_PUREVIRTUAL));
    // The count stored in the entry and the length of the list are kept separately, so they have
    // to agree.
    EXPECT_EQ(ListLength(f->params), f->paramCount) << f->name;
    EXPECT_STREQ(f->helpFile, "<none>");
  }
}

TEST_F(FunctionReaders, NoFunctionsGiveANullHead) {
  EXPECT_EQ(ReadMethods(methods_.Get(), 0), nullptr);
}

TEST_F(FunctionReaders, FunctionFieldsComeFromItsFuncDesc) {
  FunctionEntry* head = ReadMethods(methods_.Get());
  for (int i = 0; i < 8; ++i) {
    FuncDescPtr desc;
    // Entry i is compared with description i straight from the platform, which works because the
    // list keeps the index order.
    ASSERT_EQ(desc.Fetch(methods_.Get(), i), S_OK);
    const FunctionEntry* f = ListAt(head, i);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->memberId, desc->memid);
    EXPECT_EQ(f->invokeKind, static_cast<uint32_t>(desc->invkind));
    EXPECT_EQ(f->paramCount, desc->cParams);
    EXPECT_EQ(f->optionalParamCount, desc->cParamsOpt);
    EXPECT_EQ(f->returnVarType, desc->elemdescFunc.tdesc.vt);
  }
  EXPECT_STREQ(head->docString, "Two named parameters");
  EXPECT_EQ(ListAt(head, 5)->invokeKind, static_cast<uint32_t>(INVOKE_PROPERTYPUT));
  EXPECT_EQ(ListAt(head, 6)->invokeKind, static_cast<uint32_t>(INVOKE_PROPERTYGET));
}

TEST_F(FunctionReaders, ReturnTypesKeepATextOnlyWhenComposite) {
  FunctionEntry* head = ReadMethods(methods_.Get());
  const FunctionEntry* pair = ListAt(head, 0);
  EXPECT_EQ(pair->returnVarType, VT_HRESULT);
  // A simple type is told by its returnVarType alone, so its text stays null. A pointer needs the
  // text to say what it points to, and that text ends in a space.
  EXPECT_EQ(pair->returnTypeText, nullptr);
  const FunctionEntry* giveFoo = ListAt(head, 3);
  EXPECT_EQ(giveFoo->returnVarType, VT_PTR);
  EXPECT_STREQ(giveFoo->returnTypeText, "IFoo* ");
  EXPECT_EQ(giveFoo->params, nullptr);
}

TEST_F(FunctionReaders, ParametersTakeTheirNamesTypesAndFlags) {
  FunctionEntry* head = ReadMethods(methods_.Get());
  // A null name means that the name isn't compared, as for the getter's parameter. The typeText
  // "<null>" stands for a null pointer, through Text.
  struct Expected {
    int function;
    int param;
    const char* name;
    uint32_t varType;
    const char* typeText;
    uint16_t flags;
  } expected[] = {
      {0, 0, "a", VT_I4, "<null>", PARAMFLAG_FIN},  // the method's own name goes to no parameter
      {0, 1, "b", VT_I4, "<null>", PARAMFLAG_FIN},
      {1, 0, "result", VT_PTR, "long * ", PARAMFLAG_FOUT},
      {2, 0, "foo", VT_PTR, "IFoo* ", PARAMFLAG_FIN},
      {5, 0, "<none>", VT_I4, "<null>", PARAMFLAG_FIN},  // a property put's value has no name
      {6, 0, nullptr, VT_PTR, "long * ", PARAMFLAG_FOUT | PARAMFLAG_FRETVAL},
      {7, 0, "v", VT_VARIANT, "<null>", PARAMFLAG_FIN | PARAMFLAG_FOPT},
      {7, 1, "d", VT_I4, "<null>", PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT},
  };
  for (const Expected& e : expected) {
    const FunctionEntry* f = ListAt(head, e.function);
    ASSERT_TRUE(f);
    const ParamEntry* p = ListAt(f->params, e.param);
    ASSERT_TRUE(p) << f->name << " " << e.param;
    if (e.name) {
      EXPECT_STREQ(p->name, e.name);
    }
    EXPECT_EQ(p->varType, e.varType) << f->name << " " << e.param;
    EXPECT_EQ(Text(p->typeText), e.typeText) << f->name << " " << e.param;
    EXPECT_EQ(p->flags, e.flags) << f->name << " " << e.param;
  }
  EXPECT_EQ(ListAt(head, 7)->optionalParamCount, 1);
}

TEST_F(FunctionReaders, ParametersBeyondTheNameListAreNamedNone) {
  const FunctionEntry* many = ListAt(ReadMethods(methods_.Get()), 4);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->paramCount, 25);
  std::vector<std::string> expected;
  for (int i = 1; i <= 19; ++i) expected.push_back(std::string(1, 'p').append(std::to_string(i)));
  for (int i = 20; i <= 25; ++i) expected.push_back("<none>");
  EXPECT_EQ(ListNames(many->params), expected);
  EXPECT_EQ(ListAt(many->params, 24)->next, nullptr);
}

TEST_F(FunctionReaders, FailedFuncDescEndsTheListWithNoFuncDesc) {
  FaultyTally before = CountFaultyObjects();
  {
    TypeInfoPtr faulty = MakeFaultyTypeInfo(methods_.Get(), FailFuncDescAt(2));
    FunctionEntry* head = ReadMethods(faulty.Get(), 8, ERR_NO_FUNCDESC);
    // Two whole entries and a third for the function whose description failed. That one was
    // already linked in but has no name, so code that walks a list after an error must expect a
    // null name.
    ASSERT_EQ(ListLength(head), 3);
    EXPECT_STREQ(ListAt(head, 1)->name, "Out");
    EXPECT_EQ(ListAt(head, 2)->name, nullptr);
  }
  // The faulty type has gone out of scope by now, so a difference would mean a reference or a
  // description that the reader kept.
  FaultyTally after = CountFaultyObjects();
  EXPECT_EQ(after.liveDoubles, before.liveDoubles);
  EXPECT_EQ(after.openDescriptions, before.openDescriptions);
}

TEST_F(FunctionReaders, PropertiesOfADispinterface) {
  TypeInfoPtr mixed = FindTypeInfo(library_.Get(), L"DMixed");
  ASSERT_TRUE(mixed);
  TypeAttrPtr attr;
  // ReadProperties takes the type's attributes from the caller, so they must be fetched first and
  // stay alive during the call.
  ASSERT_EQ(attr.Fetch(mixed.Get()), S_OK);
  PropertyEntry* first = nullptr;
  ASSERT_EQ(ReadProperties(arena_, &first, mixed.Get(), attr.Get()), 0);
  EXPECT_EQ(ListNames(first), (std::vector<std::string>{"Count", "Target"}));
  EXPECT_EQ(first->tag, TAG_PROPERTY);
  EXPECT_EQ(first->varType, VT_I4);
  // As with return types, the plain VT_I4 has no text, while the pointer in Target has one.
  EXPECT_EQ(first->typeText, nullptr);
  EXPECT_STREQ(first->docString, "<none>");
  ASSERT_TRUE(first->next);
  EXPECT_EQ(first->next->varType, VT_PTR);
  EXPECT_STREQ(first->next->typeText, "IFoo* ");
  EXPECT_EQ(first->next->next, nullptr);
}

TEST_F(FunctionReaders, FailedVarDescEndsThePropertiesWithNoVarDesc) {
  FaultyTally before = CountFaultyObjects();
  {
    TypeInfoPtr mixed = FindTypeInfo(library_.Get(), L"DMixed");
    ASSERT_TRUE(mixed);
    // Index 1 is the second property, so Count is read whole before the failure.
    TypeInfoPtr faulty = MakeFaultyTypeInfo(mixed.Get(), FailVarDescAt(1));
    TypeAttrPtr attr;
    ASSERT_EQ(attr.Fetch(faulty.Get()), S_OK);
    PropertyEntry* first = nullptr;
    EXPECT_EQ(ReadProperties(arena_, &first, faulty.Get(), attr.Get()), ERR_NO_VARDESC);
    EXPECT_STREQ(first->name, "Count");
    // The failed property leaves an entry behind here too: Count and the one that couldn't be
    // described make two.
    ASSERT_EQ(ListLength(first), 2);
  }
  FaultyTally after = CountFaultyObjects();
  EXPECT_EQ(after.liveDoubles, before.liveDoubles);
  EXPECT_EQ(after.openDescriptions, before.openDescriptions);
}
