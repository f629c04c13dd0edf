/*
 * Reads interfaces, dispinterfaces and coclasses of a fixture library through the three type
 * readers and checks the records they fill and the codes they return. Read looks a type up by
 * name, wraps it in a double that fails at a chosen index if faults are given, and passes it with
 * an arena record to the reader. The tests then walk the record's linked lists and compare them
 * with its counts. Some failures must come back as codes, while others merely end a list or leave
 * it empty. Tallies taken around each fixture test show that every double and description is given
 * back on failing paths too.
 */
#include "typelib/interface_readers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/arena.h"
#include "common/error_codes.h"
#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/model_walk.h"
#include "support/reader_run.h"
#include "support/typelib_writer.h"

namespace {

// In declaration order. Size stands twice because each function gets its own entry, even when two
// share a name, which makes 8 entries.
const std::vector<std::string> kMethodNames = {"Pair", "Out", "TakeFoo", "GiveFoo", "Many", "Size", "Size", "Optional"};
// IDispatch's own four methods, without the three it takes from IUnknown: inheriting stops at the
// functions the base declares itself.
const std::vector<std::string> kDispatchNames = {"GetTypeInfoCount", "GetTypeInfo", "GetIDsOfNames", "Invoke"};

// The expected GUIDs differ only in their last byte, so FunctionsGuid(0x06) ends in c0 b0 06.
GUID FunctionsGuid(BYTE last) {
  return {0x3f0e8b20, 0x5a61, 0x4c1e, {0x9d, 0x2b, 0x7e, 0x4a, 0x10, 0xc0, 0xb0, last}};
}

class InterfaceReaders : public testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadFixture(L"functions.tlb");
    ASSERT_TRUE(library_);
    // A baseline to compare with, so the check doesn't depend on the tallies starting at zero.
    before_ = CountFaultyObjects();
  }
  void TearDown() override {
    // Every double and every description handed out during the test has been given back.
    FaultyTally after = CountFaultyObjects();
    // TearDown runs before the members are destroyed, so arena_ and library_ still exist here and
    // can't hide a missing release by going away first.
    EXPECT_EQ(after.liveDoubles, before_.liveDoubles);
    EXPECT_EQ(after.openDescriptions, before_.openDescriptions);
  }
  // Gives the library's own type info, or a failing double around it when faults is set. A name
  // that isn't found is reported but doesn't end the test, since ASSERT needs a void function, so
  // callers must check for null.
  TypeInfoPtr Type(const wchar_t* name, const TypeInfoFaults* faults = nullptr) {
    TypeInfoPtr type = FindTypeInfo(library_.Get(), name);
    EXPECT_TRUE(type);
    if (type && faults) {
      return MakeFaultyTypeInfo(type.Get(), *faults);
    }
    return type;
  }
  // Record is named by the caller and Reader is deduced. The record lives in arena_, so it stays
  // usable after the type info is released on return. It is returned even when the reader fails,
  // which lets a test look at what was filled before the failure.
  template <class Record, class Reader>
  Record* Read(Reader reader, const wchar_t* name, int expected = 0, const TypeInfoFaults* faults = nullptr) {
    auto* record = arena_.New<Record>();
    TypeInfoPtr type = Type(name, faults);
    if (type) {
      EXPECT_EQ(RunReader(reader, arena_, record, type.Get()), expected);
    }
    return record;
  }
  InterfaceInfo* Interface(const wchar_t* name, int expected = 0, const TypeInfoFaults* faults = nullptr) {
    return Read<InterfaceInfo>(ReadInterfaceInfo, name, expected, faults);
  }
  DispatchInfo* Dispatch(const wchar_t* name, int expected = 0, const TypeInfoFaults* faults = nullptr) {
    return Read<DispatchInfo>(ReadDispatchInfo, name, expected, faults);
  }
  CoClassInfo* CoClass(const wchar_t* name, int expected = 0, const TypeInfoFaults* faults = nullptr) {
    return Read<CoClassInfo>(ReadCoClassInfo, name, expected, faults);
  }

  TypeLibPtr library_;
  Arena arena_;
  FaultyTally before_{};
};

}  // namespace

TEST_F(InterfaceReaders, InterfaceWithItsOwnFunctions) {
  InterfaceInfo* info = Interface(L"IMethods");
  EXPECT_EQ(info->tag, TAG_INTERFACE);
  EXPECT_STREQ(info->name, "IMethods");
  EXPECT_STREQ(info->docString, "Methods of every shape");
  // inherited tells whether the function list was taken from a base. IMethods declares functions
  // itself, so it stays 0.
  EXPECT_EQ(info->inherited, 0u);
  EXPECT_EQ(info->functionCount, 8);
  EXPECT_EQ(ListNames(info->functions), kMethodNames);

  InterfaceInfo* foo = Interface(L"IFoo");
  EXPECT_EQ(foo->inherited, 0u);
  EXPECT_EQ(ListNames(foo->functions), std::vector<std::string>{"Ping"});
}

TEST_F(InterfaceReaders, InterfaceWithoutFunctionsShowsThoseOfTheInterfaceItDerivesFrom) {
  InterfaceInfo* info = Interface(L"IDerivedEmpty");
  EXPECT_EQ(info->inherited, 1u);
  EXPECT_EQ(info->functionCount, 8);  // IMethods's own, not IUnknown's as well
  EXPECT_EQ(ListNames(info->functions), kMethodNames);
  // Only the functions are borrowed; the name and description remain those of the type that was
  // asked for.
  EXPECT_STREQ(info->name, "IDerivedEmpty");
  EXPECT_STREQ(info->docString, "Declares nothing of its own");
}

TEST(InterfaceReadersWritten, EmptyInterfacesWithAndWithoutABase) {
  TypeLibWriter writer;
  auto alone = writer.AddType(L"IAlone", TKIND_INTERFACE);
  auto base = writer.AddType(L"IEmptyBase", TKIND_INTERFACE);
  auto derived = writer.AddType(L"IEmptyDerived", TKIND_INTERFACE);
  // Index 0 is the implemented type that the reader follows when an interface declares no
  // functions. IAlone gets none, so there is nothing to follow.
  TypeLibWriter::AddImplementedType(derived.Get(), 0, base.Get());
  TypeLibPtr library = writer.SaveAndLoad();
  ASSERT_TRUE(library);
  Arena arena;

  TypeInfoPtr aloneInfo = FindTypeInfo(library.Get(), L"IAlone");
  ASSERT_TRUE(aloneInfo);
  InterfaceInfo nothing{};
  // Starts as a non-null pointer, so the null checked below must have been written by the reader
  // and can't be left over from the initialisation.
  nothing.functions = reinterpret_cast<FunctionEntry*>(&nothing);
  ASSERT_EQ(RunReader(ReadInterfaceInfo, arena, &nothing, aloneInfo.Get()), 0);
  EXPECT_EQ(nothing.functionCount, 0);
  EXPECT_EQ(nothing.inherited, 0u);
  EXPECT_EQ(nothing.functions, nullptr);
  EXPECT_STREQ(nothing.name, "IAlone");

  // Only one level is followed: the base declares nothing either.
  TypeInfoPtr derivedInfo = FindTypeInfo(library.Get(), L"IEmptyDerived");
  ASSERT_TRUE(derivedInfo);
  InterfaceInfo oneLevel{};
  ASSERT_EQ(RunReader(ReadInterfaceInfo, arena, &oneLevel, derivedInfo.Get()), 0);
  // The base could be opened, so inherited is 1 although it added nothing. It stays 0 only when
  // that step isn't taken or fails.
  EXPECT_EQ(oneLevel.inherited, 1u);
  EXPECT_EQ(oneLevel.functionCount, 0);
  EXPECT_EQ(oneLevel.functions, nullptr);
}

TEST_F(InterfaceReaders, DispinterfaceWithMethodsAndProperties) {
  DispatchInfo* info = Dispatch(L"DMixed");
  EXPECT_EQ(info->tag, TAG_DISPATCH);
  EXPECT_STREQ(info->name, "DMixed");
  EXPECT_STREQ(info->docString, "Methods and properties");
  EXPECT_TRUE(IsEqualGUID(info->guid, FunctionsGuid(0x06)));
  EXPECT_EQ(info->inherited, 0u);
  EXPECT_EQ(info->functionCount, 2);
  EXPECT_EQ(info->interfaceCount, 1);
  EXPECT_EQ(info->propertyCount, 2);
  EXPECT_EQ(ListNames(info->functions), (std::vector<std::string>{"Run", "Find"}));
  EXPECT_EQ(ListNames(info->properties), (std::vector<std::string>{"Count", "Target"}));
  EXPECT_EQ(info->functions->returnVarType, VT_VOID);
  // The second function is Find. The trailing space is part of the text the reader builds.
  EXPECT_STREQ(info->functions->next->returnTypeText, "IFoo* ");
  EXPECT_STREQ(info->properties->next->typeText, "IFoo* ");
  EXPECT_EQ(info->dualInterface, nullptr);
  // next links the dispinterfaces of a coclass; one read by itself stands alone.
  EXPECT_EQ(info->next, nullptr);
}

// A dispinterface that declares only properties shows IDispatch's methods and keeps its own
// properties: they are shown nowhere else.
TEST_F(InterfaceReaders, PropertyOnlyDispinterfaceInheritsMethodsAndKeepsItsProperties) {
  DispatchInfo* info = Dispatch(L"DPropertiesOnly");
  EXPECT_EQ(info->inherited, 1u);
  EXPECT_EQ(ListNames(info->functions), kDispatchNames);
  EXPECT_EQ(info->functionCount, 4);
  EXPECT_EQ(info->interfaceCount, 1);  // IDispatch's own implemented type, IUnknown
  EXPECT_EQ(info->propertyCount, 3);
  EXPECT_EQ(ListNames(info->properties), (std::vector<std::string>{"Width", "Title", "Owner"}));
  EXPECT_EQ(info->properties->next->varType, VT_BSTR);
  // A plain VT_BSTR is told by varType alone and has no type text, unlike Owner below, which
  // points to an interface.
  EXPECT_EQ(info->properties->next->typeText, nullptr);
  EXPECT_STREQ(ListAt(info->properties, 2)->typeText, "IFoo* ");
  EXPECT_STREQ(info->name, "DPropertiesOnly");
  EXPECT_STREQ(info->docString, "Properties only");
  EXPECT_TRUE(IsEqualGUID(info->guid, FunctionsGuid(0x07)));
}

TEST_F(InterfaceReaders, CoClassWithAnInterfaceAndTwoDispinterfaces) {
  CoClassInfo* info = CoClass(L"Mixed");
  EXPECT_EQ(info->tag, TAG_COCLASS);
  EXPECT_STREQ(info->name, "Mixed");
  EXPECT_TRUE(IsEqualGUID(info->guid, FunctionsGuid(0x08)));
  ASSERT_TRUE(info->interfaceInfo);
  EXPECT_STREQ(info->interfaceInfo->name, "IMethods");
  EXPECT_EQ(ListNames(info->interfaceInfo->functions), kMethodNames);
  // Dispinterfaces are appended in the order the coclass implements them, after IMethods at index
  // 0: DMixed is index 1 and DPropertiesOnly index 2.
  EXPECT_EQ(ListNames(info->dispatches), (std::vector<std::string>{"DMixed", "DPropertiesOnly"}));
  for (const DispatchInfo* d = info->dispatches; d; d = d->next) EXPECT_EQ(d->dualInterface, nullptr);
  const DispatchInfo* propertiesOnly = info->dispatches->next;
  // Inheriting works the same for a dispinterface reached through a coclass as for one read
  // directly.
  EXPECT_EQ(propertiesOnly->inherited, 1u);
  EXPECT_EQ(propertiesOnly->propertyCount, 3);
  EXPECT_EQ(ListLength(propertiesOnly->properties), 3);
}

TEST_F(InterfaceReaders, CoClassKeepsTheLastOfTwoInterfaces) {
  CoClassInfo* info = CoClass(L"TwoInterfaces");
  // A record has room for one interface, so a later one replaces an earlier one, while
  // dispinterfaces gather in a list.
  ASSERT_TRUE(info->interfaceInfo);
  EXPECT_STREQ(info->interfaceInfo->name, "IMethods");
  EXPECT_EQ(info->dispatches, nullptr);
}

TEST_F(InterfaceReaders, CoClassThatImplementsNothing) {
  CoClassInfo* info = CoClass(L"Nothing");
  EXPECT_EQ(info->interfaceInfo, nullptr);
  EXPECT_EQ(info->dispatches, nullptr);
  EXPECT_STREQ(info->name, "Nothing");
  EXPECT_TRUE(IsEqualGUID(info->guid, FunctionsGuid(0x0a)));
}

// An implemented type that can't be reached ends the list without an error. The fault is at index
// 1, DMixed, and DPropertiesOnly at index 2 isn't read either, so dispatches stays null while the
// result is 0.
TEST_F(InterfaceReaders, CoClassWhoseSecondTypeCantBeResolvedKeepsTheFirst) {
  for (const TypeInfoFaults& faults : {FailRefTypeOfImplTypeAt(1), FailRefTypeInfoAt(1)}) {
    CoClassInfo* info = CoClass(L"Mixed", 0, &faults);
    ASSERT_TRUE(info->interfaceInfo);
    EXPECT_STREQ(info->interfaceInfo->name, "IMethods");
    EXPECT_EQ(ListLength(info->interfaceInfo->functions), 8);
    EXPECT_EQ(info->dispatches, nullptr);
  }
}

// Here the second type is reached but its attributes can't be read, and that does fail the
// coclass, with the HRESULT unchanged. What was read before the failure stays in the record.
TEST_F(InterfaceReaders, CoClassWhoseSecondTypeHasNoAttributesReturnsThePlatformsResult) {
  TypeInfoFaults faults = FaultyImplementedType(1, FailTypeAttr(TYPE_E_ELEMENTNOTFOUND));
  CoClassInfo* info = CoClass(L"Mixed", TYPE_E_ELEMENTNOTFOUND, &faults);
  ASSERT_TRUE(info->interfaceInfo);
  EXPECT_STREQ(info->interfaceInfo->name, "IMethods");
  EXPECT_EQ(info->dispatches, nullptr);
  // Not one of the named codes: the error box has no message of its own for it.
  EXPECT_LT(TYPE_E_ELEMENTNOTFOUND, ERR_NO_FUNCDESC);
  EXPECT_STREQ(ErrorMessage(TYPE_E_ELEMENTNOTFOUND), "Unknown error");
}

TEST_F(InterfaceReaders, FailuresOfTheImplementedTypesReadersArePassedOn) {
  // FaultyImplementedType puts the fault one level down: with index 0 and FailFuncDescAt(1),
  // IDerivedEmpty itself reads normally and the second function of its base fails. The code must
  // come through both levels unchanged.
  struct Case {
    const char* what;
    const wchar_t* type;
    TypeInfoFaults faults;
    int expected;
  } cases[] = {
      {"interface", L"IMethods", FailFuncDescAt(3), ERR_NO_FUNCDESC},
      {"dispinterface method", L"DMixed", FailFuncDescAt(0), ERR_NO_FUNCDESC},
      {"dispinterface property", L"DMixed", FailVarDescAt(1), ERR_NO_VARDESC},
      {"own property of an inheriting dispinterface", L"DPropertiesOnly", FailVarDescAt(2), ERR_NO_VARDESC},
      {"inherited function", L"IDerivedEmpty", FaultyImplementedType(0, FailFuncDescAt(1)), ERR_NO_FUNCDESC},
      {"coclass's interface", L"Mixed", FaultyImplementedType(0, FailFuncDescAt(1)), ERR_NO_FUNCDESC},
      {"coclass's dispinterface", L"Mixed", FaultyImplementedType(1, FailVarDescAt(0)), ERR_NO_VARDESC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TypeInfoPtr type = Type(c.type, &c.faults);
    ASSERT_TRUE(type);
    TypeAttrPtr attr;
    ASSERT_EQ(attr.Fetch(type.Get()), S_OK);
    // Not 0, so a kind the switch doesn't handle can't pass for a successful read.
    int result = 1;
    // Each reader needs its own record type, so the kind in the attributes chooses which one to
    // call.
    switch (attr->typekind) {
      case TKIND_INTERFACE: result = ReadInterfaceInfo(arena_, arena_.New<InterfaceInfo>(), type.Get(), attr.Get()); break;
      case TKIND_DISPATCH: result = ReadDispatchInfo(arena_, arena_.New<DispatchInfo>(), type.Get(), attr.Get()); break;
      case TKIND_COCLASS: result = ReadCoClassInfo(arena_, arena_.New<CoClassInfo>(), type.Get(), attr.Get()); break;
      default: break;
    }
    EXPECT_EQ(result, c.expected);
  }
}

// When the implemented type can't be opened, the reader shows the type's own (empty) function
// list: inherited stays 0 and every count matches its list.
TEST_F(InterfaceReaders, FailedInheritedStepKeepsTheTypesOwnMembers) {
  struct Case {
    const char* what;
    TypeInfoFaults faults;
  } cases[] = {
      {"no reference", FailRefTypeOfImplTypeAt(0)},
      {"no type info", FailRefTypeInfoAt(0)},
      {"no attributes", FaultyImplementedType(0, FailTypeAttr())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InterfaceInfo* info = Interface(L"IDerivedEmpty", 0, &c.faults);
    EXPECT_EQ(info->inherited, 0u);
    EXPECT_EQ(info->functionCount, 0);
    EXPECT_EQ(info->functions, nullptr);
    EXPECT_STREQ(info->name, "IDerivedEmpty");

    // The same faults fit both kinds, since both reach their base through implemented type 0.
    DispatchInfo* dispatch = Dispatch(L"DPropertiesOnly", 0, &c.faults);
    EXPECT_EQ(dispatch->inherited, 0u);
    EXPECT_EQ(dispatch->functionCount, 0);
    EXPECT_EQ(dispatch->functions, nullptr);
    // Counts the type's own reference to its base, which exists even though it couldn't be opened.
    EXPECT_EQ(dispatch->interfaceCount, 1);
    // Properties are read from the type itself, so a failed step to the base doesn't touch them.
    EXPECT_EQ(dispatch->propertyCount, 3);
    EXPECT_EQ(ListLength(dispatch->properties), 3);
  }
}
