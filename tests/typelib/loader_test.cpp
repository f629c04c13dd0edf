/*
 * Loads type libraries into a LibraryInfo by class ID through the registry or straight from a file
 * path, and checks the resulting model. LibraryLoader registers a scratch class for a server file
 * and loads into model_, where each load replaces the one before. A replaced model is only
 * dropped; its icon lives on until ReleaseDroppedModels. TypeInfoWalk skips the registry and file
 * steps and runs ReadTypeInfos over a library double, so a failure can be placed at one type and
 * the entries built up to it counted.
 */
#include "typelib/loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/arena.h"
#include "common/error_codes.h"
#include "common/scoped.h"
#include "discovery/control_icon.h"
#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/foreign_folder.h"
#include "support/model_walk.h"
#include "support/scratch_class.h"
#include "support/typelib_writer.h"
#include "typelib/model_lifetime.h"

namespace {

// Gives the kinds in list order as plain TYPEKIND numbers: 0 enum, 1 record, 2 module, 3
// interface, 4 dispinterface, 5 coclass, 6 alias, 7 union.
std::vector<int32_t> Kinds(const LibraryInfo& info) {
  std::vector<int32_t> kinds;
  for (const TypeEntry* e = info.types; e; e = e->next) kinds.push_back(e->kind);
  return kinds;
}

// How many of an entry's eight slots are set.
int SlotsSet(const TypeEntry& e) {
  // The slots have eight different pointer types; as const void* they fit into one array.
  const void* slots[] = {e.enumInfo,      e.moduleInfo,   e.recordInfo,   e.unionInfo,
                         e.aliasInfo,     e.interfaceInfo, e.dispatchInfo, e.coclassInfo};
  int set = 0;
  for (const void* slot : slots) set += slot != nullptr;
  return set;
}

class LibraryLoader : public testing::Test {
 protected:
  // Registers path under the scratch class and loads through that class, as for a real control.
  // type sets how the path is stored, so REG_EXPAND_SZ allows environment references in it.
  // Returns the loader's code, 0 on success.
  int Load(const std::string& path, DWORD type = REG_SZ) {
    scratch_.RegisterServer(path, type);
    return LoadLibraryInfo(&scratch_.Clsid(), model_.info);
  }
  ScratchClass scratch_;
  LoadedModel model_;
};

}  // namespace

TEST_F(LibraryLoader, LoadsTheWholeLibraryOfAControlsServerFile) {
  const std::string path = FixturePathA("functions.dll");
  ASSERT_EQ(Load(path), 0);
  const LibraryInfo& info = model_.info;
  EXPECT_TRUE(IsEqualCLSID(info.clsid, scratch_.Clsid()));
  EXPECT_EQ(std::string(info.serverFile), path);
  EXPECT_NE(info.icon, nullptr);
  EXPECT_STREQ(info.name, "Functions");
  EXPECT_STREQ(info.docString, "Interfaces, dispinterfaces and coclasses");
  // A library without a help file gets this text, while a load that never opened a library leaves
  // helpFile null.
  EXPECT_STREQ(info.helpFile, "<none>");
  EXPECT_EQ(info.helpContext, 0u);
  const GUID libraryGuid = {0x3f0e8b20, 0x5a61, 0x4c1e, {0x9d, 0x2b, 0x7e, 0x4a, 0x10, 0xc0, 0xb0, 0x01}};
  EXPECT_TRUE(IsEqualGUID(info.libAttr.guid, libraryGuid));
  EXPECT_EQ(info.libAttr.wMajorVerNum, 2);
  EXPECT_EQ(info.libAttr.wMinorVerNum, 0);
  // The fixture is expected to match the bitness of the test process: 8-byte pointers mean
  // SYS_WIN64.
  EXPECT_EQ(info.libAttr.syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  EXPECT_EQ(info.typeCount, 9);
  EXPECT_EQ(Kinds(info), (std::vector<int32_t>{3, 3, 3, 4, 4, 4, 5, 5, 5}));
  // One slot even for the dual IDual: its interface view hangs below dispatchInfo and doesn't fill
  // interfaceInfo.
  for (const TypeEntry* e = info.types; e; e = e->next) EXPECT_EQ(SlotsSet(*e), 1) << "kind " << e->kind;
}

TEST_F(LibraryLoader, EveryKindOfVariableListGoesIntoItsSlot) {
  ASSERT_EQ(Load(FixturePathA("variables.dll")), 0);
  const LibraryInfo& info = model_.info;
  // Interface, enum, record, union, alias and module, in the order the steps below follow.
  EXPECT_EQ(Kinds(info), (std::vector<int32_t>{3, 0, 1, 7, 6, 2}));
  // Starts at the second entry, because the first is an interface and not a variable list.
  const TypeEntry* e = info.types->next;
  ASSERT_TRUE(e && e->enumInfo);
  EXPECT_EQ(e->enumInfo->tag, TAG_ENUM);
  // The smallest 32-bit value shows that the sign and the full range survive.
  EXPECT_EQ(ListAt(e->enumInfo->members, 1)->value, INT32_MIN);
  e = e->next;
  ASSERT_TRUE(e->recordInfo);
  EXPECT_STREQ(e->recordInfo->name, "Fields");
  e = e->next;
  ASSERT_TRUE(e->unionInfo);
  EXPECT_STREQ(e->unionInfo->members->typeText, "long * ");
  e = e->next;
  ASSERT_TRUE(e->aliasInfo);
  EXPECT_STREQ(e->aliasInfo->aliasedType, "IThing*");
  e = e->next;
  ASSERT_TRUE(e->moduleInfo);
  // The slot is set although the module has no members, so an empty list differs from a missing
  // record.
  EXPECT_EQ(e->moduleInfo->members, nullptr);
  EXPECT_EQ(e->next, nullptr);
}

TEST_F(LibraryLoader, DualDispinterfaceIsAlsoReadAsItsInterface) {
  ASSERT_EQ(Load(FixturePathA("functions.dll")), 0);
  const TypeEntry* dual = FindEntry(model_.info, "IDual");
  ASSERT_TRUE(dual && dual->dispatchInfo);
  const DispatchInfo* dispatch = dual->dispatchInfo;
  ASSERT_NE(dispatch->dualInterface, nullptr);
  const InterfaceInfo* asInterface = dispatch->dualInterface;
  EXPECT_EQ(asInterface->tag, TAG_INTERFACE);
  EXPECT_STREQ(asInterface->name, "IDual");
  EXPECT_STREQ(asInterface->docString, "Dual");
  // Both views read the same type info: IUnknown's, IDispatch's and the two own methods.
  EXPECT_EQ(dispatch->functionCount, 9);
  EXPECT_EQ(asInterface->functionCount, 9);
  EXPECT_EQ(ListNames(asInterface->functions), ListNames(dispatch->functions));
  // IUnknown's 3, IDispatch's 4 and the 2 own methods make 9, so index 8 is the last own method.
  EXPECT_STREQ(ListAt(asInterface->functions, 8)->name, "Stop");

  for (const char* plain : {"DMixed", "DPropertiesOnly"}) {
    const TypeEntry* e = FindEntry(model_.info, plain);
    ASSERT_TRUE(e && e->dispatchInfo) << plain;
    EXPECT_EQ(e->dispatchInfo->dualInterface, nullptr) << plain;
  }
}

TEST_F(LibraryLoader, LoadingAgainBuildsAnEqualModel) {
  ASSERT_EQ(Load(FixturePathA("functions.dll")), 0);
  // The model is compared as text, since a second load builds new objects at other addresses.
  const std::string first = DescribeModel(model_.info);
  // Owner is a property inside a dispinterface, so finding it shows that the description reaches
  // down to members and the comparisons below aren't between two empty texts.
  EXPECT_NE(first.find("property Owner"), std::string::npos);
  ASSERT_EQ(LoadLibraryInfo(&scratch_.Clsid(), model_.info), 0);
  EXPECT_EQ(DescribeModel(model_.info), first);

  ScratchClass missing;
  missing.RegisterServer(FixturePathA("no-such-file.dll"));
  // Loads into the same model_, so this failure replaces the good model before the next load has
  // to rebuild it.
  EXPECT_EQ(LoadLibraryInfo(&missing.Clsid(), model_.info), ERR_LOAD_LIBRARY);
  ASSERT_EQ(LoadLibraryInfo(&scratch_.Clsid(), model_.info), 0) << "a failed load leaves nothing in the way";
  EXPECT_EQ(DescribeModel(model_.info), first);
}

TEST_F(LibraryLoader, ANewLoadLeavesNothingOfThePreviousModelReachable) {
  ASSERT_EQ(Load(FixturePathA("functions.dll")), 0);
  // Only compared, not followed, because the entry belongs to a dropped model after the next load.
  // ReleaseDroppedModels isn't called in between: freed memory could be handed out again at the
  // same address.
  const TypeEntry* oldTypes = model_.info.types;
  ScratchClass other;
  other.RegisterServer(FixturePathA("variables.dll"));
  ASSERT_EQ(LoadLibraryInfo(&other.Clsid(), model_.info), 0);
  EXPECT_STREQ(model_.info.name, "Variables");
  for (const TypeEntry* e = model_.info.types; e; e = e->next) EXPECT_NE(e, oldTypes);
  EXPECT_EQ(FindEntry(model_.info, "IMethods"), nullptr);
}

TEST_F(LibraryLoader, FailuresBeforeTheWalkKeepWhatWasFilled) {
  // Each row stops the load one step later. Without a server key serverFile stays null and the
  // code is ERR_NO_SERVER_FILE; a key without a value gives an empty string and gets as far as
  // ERR_LOAD_LIBRARY.
  struct Case {
    const char* what;
    std::function<void(ScratchClass&)> registration;
    int expected;
    const char* serverFile;  // null: none
    bool icon;
  } cases[] = {
      {"class not registered", [](ScratchClass&) {}, ERR_NO_SERVER_FILE, nullptr, false},
      {"no InprocServer32", [](ScratchClass& c) { c.RegisterWithoutServer(); }, ERR_NO_SERVER_FILE, nullptr, false},
      {"no default value", [](ScratchClass& c) { c.RegisterServerWithoutValue(); }, ERR_LOAD_LIBRARY, "", false},
      {"empty path", [](ScratchClass& c) { c.RegisterServer(""); }, ERR_LOAD_LIBRARY, "", false},
      {"missing file", [](ScratchClass& c) { c.RegisterServer(FixturePathA("no-such-file.dll")); }, ERR_LOAD_LIBRARY,
       "no-such-file.dll", false},
      {"file with an icon and no library", [](ScratchClass& c) { c.RegisterServer(FixturePathA("variables.ico")); },
       ERR_LOAD_LIBRARY, "variables.ico", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new class and a new model for each row, so no field can be left over from the row before.
    ScratchClass scratch;
    c.registration(scratch);
    LoadedModel model;
    EXPECT_EQ(LoadLibraryInfo(&scratch.Clsid(), model.info), c.expected);
    const LibraryInfo& info = model.info;
    EXPECT_TRUE(IsEqualCLSID(info.clsid, scratch.Clsid()));
    if (c.serverFile) {
      ASSERT_NE(info.serverFile, nullptr);
      std::string file(info.serverFile);
      // Only the end is compared, because the fixture folder depends on the machine: for
      // "variables.ico" that is the last 13 characters.
      EXPECT_EQ(file.substr(file.size() - strlen(c.serverFile)), c.serverFile);
    } else {
      EXPECT_EQ(info.serverFile, nullptr);
    }
    // The icon is taken from the server file independently of its type library, so the .ico row
    // has one although no library could be opened.
    EXPECT_EQ(info.icon != nullptr, c.icon);
    EXPECT_EQ(info.name, nullptr);
    EXPECT_EQ(info.helpFile, nullptr);
    EXPECT_EQ(info.typeCount, 0);
    EXPECT_EQ(info.types, nullptr);
  }
}

TEST_F(LibraryLoader, TheIconOfAFailedLoadIsDroppedByTheNextLoad) {
  ASSERT_EQ(Load(FixturePathA("variables.ico")), ERR_LOAD_LIBRARY);
  HICON kept = model_.info.icon;
  ASSERT_NE(kept, nullptr);
  // GetIconInfo succeeds only for a live icon. It also creates copies of the two bitmaps, which
  // the caller must delete.
  ICONINFO iconInfo{};
  ASSERT_TRUE(GetIconInfo(kept, &iconInfo)) << "still shown by the icon pane";
  DeleteObject(iconInfo.hbmColor);
  DeleteObject(iconInfo.hbmMask);

  // Counted after the failed load and before the next, so the only destruction expected later is
  // that of kept.
  IconTally before = CountIcons();
  ScratchClass other;
  other.RegisterServer(FixturePathA("functions.dll"));
  ASSERT_EQ(LoadLibraryInfo(&other.Clsid(), model_.info), 0);
  EXPECT_NE(model_.info.icon, kept);
  EXPECT_EQ(CountIcons().destroyed, before.destroyed) << "not destroyed before the pane lets go";
  // Dropping and destroying are separate steps: a window may still draw the old icon after the
  // load, so it goes only here.
  ReleaseDroppedModels(nullptr);
  EXPECT_EQ(CountIcons().destroyed, before.destroyed + 1);
}

TEST_F(LibraryLoader, ExpandsAServerPathWithEnvironmentReferences) {
  const std::string stored = "%SystemRoot%\\System32\\stdole2.tlb";
  ASSERT_EQ(Load(stored, REG_EXPAND_SZ), 0);
  char expanded[MAX_PATH] = {};
  ExpandEnvironmentStringsA(stored.c_str(), expanded, sizeof expanded);
  // The model shows the expanded path, not the text stored in the registry.
  EXPECT_STREQ(model_.info.serverFile, expanded);
  EXPECT_STREQ(model_.info.name, "stdole");
  // Only a lower bound, since this library comes with the platform and its number of types isn't
  // fixed by the tests.
  EXPECT_GT(model_.info.typeCount, 0);
}

TEST_F(LibraryLoader, LoadsAServerInAFolderNamedOutsideTheAnsiCodePage) {
  ASSERT_EQ(Load(FixturePathA("functions.dll")), 0);
  const std::string fromFixtures = DescribeModel(model_.info);

  ForeignFolder folder;
  const std::wstring copy = folder.Copy(FixturePath(L"functions.dll"));
  ScratchClass control;
  // Registered as wide text, since a narrow path would lose the folder's name before the loader
  // saw it.
  control.RegisterServer(copy);
  ASSERT_EQ(LoadLibraryInfo(&control.Clsid(), model_.info), 0);
  // The two paths differ, so this also needs a description that leaves the server path out.
  EXPECT_EQ(DescribeModel(model_.info), fromFixtures) << "the same library";
  EXPECT_NE(model_.info.icon, nullptr) << "the copy's icon";
  EXPECT_EQ(std::string(model_.info.serverFile), AnsiText(copy)) << "shown in the ANSI code page";
  // Characters the ANSI code page lacks turn into question marks, so the narrow text is good for
  // display but can't open the file again.
  EXPECT_NE(std::string(model_.info.serverFile).find("??"), std::string::npos) << model_.info.serverFile;
}

TEST(LibraryFileLoader, TheWideFormOpensAPathOutsideTheAnsiCodePage) {
  ForeignFolder folder;
  const std::wstring copy = folder.Copy(FixturePath(L"variables.dll"));
  LoadedModel model;
  ASSERT_EQ(LoadLibraryFile(copy.c_str(), model.info), 0);
  EXPECT_STREQ(model.info.name, "Variables");
  EXPECT_EQ(std::string(model.info.serverFile), AnsiText(copy));
  EXPECT_EQ(model.info.icon, nullptr) << "a file named directly gives no icon";
  // Its narrow form names a folder that doesn't exist.
  EXPECT_EQ(LoadLibraryFile(AnsiText(copy).c_str(), model.info), ERR_LOAD_LIBRARY);
}

TEST(LibraryFileLoader, ALibraryWithoutTypesGivesNoTypes) {
  TypeLibWriter writer(L"Empty");
  writer.SaveAndLoad();
  LoadedModel model;
  // Copies each wide character into one char, which keeps the path intact as long as it is plain
  // ASCII.
  std::string path(writer.Path().begin(), writer.Path().end());
  EXPECT_EQ(LoadLibraryFile(path.c_str(), model.info), ERR_NO_TYPES);
  // The file was found and opened, so its path is filled in although the load ends with
  // ERR_NO_TYPES.
  EXPECT_STREQ(model.info.serverFile, path.c_str());
  EXPECT_EQ(model.info.name, nullptr);
  EXPECT_EQ(model.info.types, nullptr);
}

TEST(LibraryFileLoader, KeepsTheLibrarysHelpFileAndContext) {
  TypeLibWriter writer(L"Helped");
  // These settings must come before SaveAndLoad, which writes the file. The const_cast is there
  // because the COM interface takes a non-const string.
  writer.Library()->SetHelpFileName(const_cast<LPOLESTR>(L"C:\\help\\helped.hlp"));
  writer.Library()->SetHelpContext(77);
  writer.Library()->SetDocString(const_cast<LPOLESTR>(L"A library with help"));
  // Without at least one type the load would end with ERR_NO_TYPES.
  writer.AddType(L"Anything", TKIND_RECORD);
  TypeLibPtr direct = writer.SaveAndLoad();
  ASSERT_TRUE(direct);
  // Wine reads every library's help context back as 0: compare with what the platform says.
  DWORD platformContext = 1;
  // Index -1 asks for the documentation of the library itself and not of one of its types.
  ASSERT_EQ(direct->GetDocumentation(-1, nullptr, nullptr, &platformContext, nullptr), S_OK);
  LoadedModel model;
  std::string path(writer.Path().begin(), writer.Path().end());
  ASSERT_EQ(LoadLibraryFile(path.c_str(), model.info), 0);
  EXPECT_STREQ(model.info.name, "Helped");
  EXPECT_STREQ(model.info.docString, "A library with help");
  EXPECT_STREQ(model.info.helpFile, "C:\\help\\helped.hlp");
  EXPECT_EQ(model.info.helpContext, platformContext);
  // A library opened by path belongs to no class, so its class ID is all zeros.
  EXPECT_TRUE(IsEqualCLSID(model.info.clsid, GUID_NULL));
  EXPECT_EQ(model.info.icon, nullptr);
}

// The walk over a library whose calls fail where a test chooses.
class TypeInfoWalk : public testing::Test {
 protected:
  void SetUp() override { before_ = CountFaultyObjects(); }
  void TearDown() override {
    FaultyTally after = CountFaultyObjects();
    EXPECT_EQ(after.liveDoubles, before_.liveDoubles);
    EXPECT_EQ(after.openDescriptions, before_.openDescriptions) << "every TYPEATTR released";
  }
  // Runs the walk over a double of the fixture and returns its code, or 1 if the fixture can't be
  // loaded. Both libraries are released on return, while the entries stay in arena_, so first_ can
  // be examined afterwards. Another call in the same test points first_ at a new list.
  int Walk(const wchar_t* fixture, const TypeLibFaults& faults) {
    TypeLibPtr real = LoadFixture(fixture);
    if (!real) return 1;
    TypeLibPtr library = MakeFaultyTypeLib(real.Get(), faults);
    return ReadTypeInfos(arena_, library.Get(), &first_, static_cast<int>(library->GetTypeInfoCount()));
  }
  Arena arena_;
  TypeEntry* first_ = nullptr;
  FaultyTally before_{};
};

TEST_F(TypeInfoWalk, AKindOutsideTheKnownOnesGivesAnEmptyEntryAndTheWalkGoesOn) {
  // The first value past the known kinds, one far beyond them and a negative one, so a check of
  // only one bound wouldn't do.
  for (TYPEKIND strange : {TKIND_MAX, static_cast<TYPEKIND>(42), static_cast<TYPEKIND>(-3)}) {
    TypeLibFaults faults;
    // Index 1 is the second type, IMethods in this library, found below as first_->next.
    faults.strangeKindAt = 1;
    faults.strangeKind = strange;
    ASSERT_EQ(Walk(L"functions.tlb", faults), 0);
    ASSERT_EQ(ListLength(first_), 9);
    const TypeEntry* odd = first_->next;
    // The unknown number is kept as it is and only the slots stay empty. The types on both sides
    // are read normally.
    EXPECT_EQ(odd->kind, static_cast<int32_t>(strange));
    EXPECT_EQ(SlotsSet(*odd), 0);
    EXPECT_STREQ(first_->interfaceInfo->name, "IFoo");
    ASSERT_TRUE(odd->next->interfaceInfo);
    EXPECT_STREQ(odd->next->interfaceInfo->name, "IDerivedEmpty");
  }
}

TEST_F(TypeInfoWalk, AFailureEndsTheWalkAtItsTypeWithItsCode) {
  // Builds library faults that affect a single type, so every type before it reads normally.
  auto at = [](int index, TypeInfoFaults faults) {
    TypeLibFaults lib;
    lib.typeInfos[index] = faults;
    return lib;
  };
  TypeLibFaults noTypeInfo;
  noTypeInfo.typeInfoAt = 2;
  TypeLibFaults noKind;
  noKind.typeInfoTypeAt = 2;
  struct Case {
    const char* what;
    const wchar_t* fixture;
    TypeLibFaults faults;
    int expected;
    // An entry is linked in before its type is read, so the failing one counts too: a fault at
    // index 2 leaves 3 entries, one at index 6 leaves 7.
    int entries;
  } cases[] = {
      {"type info", L"functions.tlb", noTypeInfo, ERR_NO_TYPE_INFO, 3},
      {"kind", L"functions.tlb", noKind, ERR_NO_TYPE_KIND, 3},
      {"attributes", L"functions.tlb", at(2, FailTypeAttr()), ERR_NO_LIB_ATTR, 3},
      {"interface's FUNCDESC", L"functions.tlb", at(1, FailFuncDescAt(0)), ERR_NO_FUNCDESC, 2},
      {"dispinterface's VARDESC", L"functions.tlb", at(4, FailVarDescAt(1)), ERR_NO_VARDESC, 5},
      {"dual interface's FUNCDESC", L"functions.tlb", at(3, FailFuncDescAt(8)), ERR_NO_FUNCDESC, 4},
      {"coclass's dispinterface", L"functions.tlb", at(6, FaultyImplementedType(1, FailVarDescAt(0))), ERR_NO_VARDESC,
       7},
      {"coclass's implemented type attributes", L"functions.tlb",
       at(6, FaultyImplementedType(2, FailTypeAttr(TYPE_E_ELEMENTNOTFOUND))), TYPE_E_ELEMENTNOTFOUND, 7},
      {"enum's VARDESC", L"variables.tlb", at(1, FailVarDescAt(0)), ERR_NO_VARDESC, 2},
      {"structure's VARDESC", L"variables.tlb", at(2, FailVarDescAt(3)), ERR_NO_VARDESC, 3},
      {"union's VARDESC", L"variables.tlb", at(3, FailVarDescAt(1)), ERR_NO_VARDESC, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is rebuilt on every pass, so the length below belongs to this row alone.
    EXPECT_EQ(Walk(c.fixture, c.faults), c.expected);
    EXPECT_EQ(ListLength(first_), c.entries) << "entries up to the failing one";
  }
}
