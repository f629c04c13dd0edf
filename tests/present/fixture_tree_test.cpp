// The lower tree and the reports of real type libraries, read by the program's own readers.
#include <gtest/gtest.h>

#include <string>

#include "common/arena.h"
#include "present/library_tree.h"
#include "present/reports.h"
#include "support/faulty_type_info.h"
#include "support/fixtures.h"
#include "support/library_window.h"
#include "support/model_walk.h"
#include "support/scratch_class.h"
#include "support/tree_outline.h"
#include "support/typelib_writer.h"
#include "typelib/loader.h"
#include "discovery/control_icon.h"
#include "typelib/model_lifetime.h"

namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own window and model.
// Tests that only need the text of the tree go through Show; the one that checks real controls
// fills the window instead.
class FixtureTree : public testing::Test {
 protected:
  // Loads a library file into the model; the outline of its lines.
  std::string Show(const std::string& path) {
    // An expectation rather than an assertion, because a function that returns a value can't use
    // the fatal kind. After a failed load the outline is still built, and the path in the message
    // tells which library was at fault.
    EXPECT_EQ(LoadLibraryFile(path.c_str(), model.info), 0) << path;
    return BuiltOutline(model.info);
  }

  LibraryWindow window;
  LoadedModel model;
};

// Two tests compare with this whole outline and a third with one top-level entry cut out, so a
// change here reaches all three. Size stands twice because its propput and its propget are
// separate functions. The dual IDual lists the seven functions of IUnknown and IDispatch before
// its own two, which makes Stop the ninth, at index 8.
const char* const kFunctionsOutline = R"(
Interface IFoo
  Methods
    Ping [function Ping]
Interface IMethods
  Methods
    Pair [function Pair]
    Out [function Out]
    TakeFoo [function TakeFoo]
    GiveFoo [function GiveFoo]
    Many [function Many]
    Size [function Size]
    Size [function Size]
    Optional [function Optional]
Interface IDerivedEmpty [interface IDerivedEmpty]
  Inherited Interface
    IDispatch
      Pair [function Pair]
      Out [function Out]
      TakeFoo [function TakeFoo]
      GiveFoo [function GiveFoo]
      Many [function Many]
      Size [function Size]
      Size [function Size]
      Optional [function Optional]
DispInterface (dual) IDual [dispatch IDual]
  Methods
    QueryInterface [function QueryInterface]
    AddRef [function AddRef]
    Release [function Release]
    GetTypeInfoCount [function GetTypeInfoCount]
    GetTypeInfo [function GetTypeInfo]
    GetIDsOfNames [function GetIDsOfNames]
    Invoke [function Invoke]
    Go [function Go]
    Stop [function Stop]
  Interface IDual
    QueryInterface [function QueryInterface]
    AddRef [function AddRef]
    Release [function Release]
    GetTypeInfoCount [function GetTypeInfoCount]
    GetTypeInfo [function GetTypeInfo]
    GetIDsOfNames [function GetIDsOfNames]
    Invoke [function Invoke]
    Go [function Go]
    Stop [function Stop]
DispInterface DMixed [dispatch DMixed]
  Methods
    Run [function Run]
    Find [function Find]
  Properties
    Count [property Count]
    Target [property Target]
DispInterface DPropertiesOnly [dispatch DPropertiesOnly]
  Methods
    GetTypeInfoCount [function GetTypeInfoCount]
    GetTypeInfo [function GetTypeInfo]
    GetIDsOfNames [function GetIDsOfNames]
    Invoke [function Invoke]
  Properties
    Width [property Width]
    Title [property Title]
    Owner [property Owner]
DispInterface DPropertiesOnly [dispatch DPropertiesOnly]
  Inherited Interface
    IDispatch
      GetTypeInfoCount [function GetTypeInfoCount]
      GetTypeInfo [function GetTypeInfo]
      GetIDsOfNames [function GetIDsOfNames]
      Invoke [function Invoke]
    Properties
      Width [property Width]
      Title [property Title]
      Owner [property Owner]
CoClass Mixed [coclass Mixed]
  Interface IMethods
    Pair [function Pair]
    Out [function Out]
    TakeFoo [function TakeFoo]
    GiveFoo [function GiveFoo]
    Many [function Many]
    Size [function Size]
    Size [function Size]
    Optional [function Optional]
  DispInterface DMixed [dispatch DMixed]
    Methods
      Run [function Run]
      Find [function Find]
    Properties
      Count [property Count]
      Target [property Target]
  DispInterface DPropertiesOnly [dispatch DPropertiesOnly]
    Inherited Interface
      IDispatch
        GetTypeInfoCount [function GetTypeInfoCount]
        GetTypeInfo [function GetTypeInfo]
        GetIDsOfNames [function GetIDsOfNames]
        Invoke [function Invoke]
      Properties
        Width [property Width]
        Title [property Title]
        Owner [property Owner]
CoClass TwoInterfaces [coclass TwoInterfaces]
  Interface IMethods
    Pair [function Pair]
    Out [function Out]
    TakeFoo [function TakeFoo]
    GiveFoo [function GiveFoo]
    Many [function Many]
    Size [function Size]
    Size [function Size]
    Optional [function Optional]
CoClass Nothing [coclass Nothing]
)";

}  // namespace

TEST_F(FixtureTree, InterfacesDispinterfacesAndCoClasses) {
  EXPECT_EQ(Show(FixturePathA("functions.dll")), Outline(kFunctionsOutline));
}

// Enum values print as signed 32-bit numbers, so one with only the top bit set, 0x80000000, reads
// -2147483648. They keep the library's order and aren't sorted: 40000 comes before -2, and -2
// before 1. Array bounds are inclusive, so "0 ...9" is ten elements. The comparison is exact,
// spaces within a line included.
TEST_F(FixtureTree, VariableListsAndAnAlias) {
  EXPECT_EQ(Show(FixturePathA("variables.dll")), Outline(R"(
Interface IThing
  Methods
    Touch [function Touch]
typedef Enum Colours [enum Colours]
  Zero = 0
  TopBit = -2147483648
  Large = 40000
  Negative = -2
  One = 1
typedef struct Fields [struct Fields]
  long  plain
  long * pointer
  long [0 ...9 ] tenLongs
  IThing* thing
typedef union Choice [union Choice]
  long *  pointer
  short  narrow
typedef alias ThingPointer
  IThing* [alias ThingPointer]
Module OnlyFunctions [module OnlyFunctions]
)"));
}

// Each dimension of an array gets its own pair of brackets with inclusive bounds: "[0 ...1 ][0
// ...2 ]" is two by three, six elements in all. A field of a type defined in the library shows
// that type's name, and a pointer to a pointer shows "pointer *" without naming what the inner one
// points to.
TEST_F(FixtureTree, FieldsOfEveryTypeText) {
  EXPECT_EQ(Show(FixturePathA("typetexts.dll")), Outline(R"(
Interface IFoo
  Methods
    Ping [function Ping]
typedef struct POINT2 [struct POINT2]
  long  x
  long  y
typedef struct Shapes [struct Shapes]
  long  plain
  long * pointerToLong
  int * pointerToInt
  pointer * pointerToPointer
  IFoo* pointerToUser
  unicode string* * safeArrayOfStrings
  long [0 ...9 ] tenLongs
  short [0 ...1 ][0 ...2 ] twoByThree
  POINT2[0 ...3 ] fourPoints
  POINT2 onePoint
)"));
}

// A wrapper around the real library misreports the kind of one type, which no compiled fixture
// could do. The readers must still take the library in, and the tree must leave out that entry and
// nothing else.
TEST_F(FixtureTree, AKindOutsideTheKnownOnesIsPassedOver) {
  TypeLibPtr real = LoadFixture(L"functions.tlb");
  ASSERT_TRUE(real);
  TypeLibFaults faults;
  // Types count from 0, and IFoo is type 0.
  faults.strangeKindAt = 1;  // IMethods
  TypeLibPtr library = MakeFaultyTypeLib(real.Get(), faults);
  // The record is filled by hand because LoadLibraryFile takes a path and would open the real
  // library, not the wrapped one. The type records are read into this arena, so it has to outlive
  // info.
  Arena arena;
  LibraryInfo info{};
  info.name = arena.CopyText("Functions");
  // One text serves all three fields; the arena owns it, not the fields.
  info.docString = info.helpFile = info.serverFile = arena.CopyText("<none>");
  // Must be set before the types are read, since the next call takes it as the number of types to
  // read.
  info.typeCount = static_cast<int32_t>(library->GetTypeInfoCount());
  ASSERT_EQ(ReadTypeInfos(arena, library.Get(), &info.types, info.typeCount), 0);
  // The entry stays in the model's list with its strange kind. It is the tree that passes over it,
  // not the reader that drops it.
  ASSERT_EQ(info.types->next->kind, TKIND_MAX);

  std::string expected = Outline(kFunctionsOutline);
  const std::string methods = "Interface IMethods\n";
  size_t from = expected.find(methods), to = expected.find("Interface IDerivedEmpty");
  // Cuts from the IMethods heading up to the next top-level entry. The coclasses further down hold
  // the same heading, indented, but find stops at the first match, which is the top-level one.
  // Their lines stay in the expected text: the kind is misreported only for the entry itself, not
  // where other types refer to the interface.
  expected.erase(from, to - from);
  EXPECT_EQ(BuiltOutline(info), expected);
}

namespace {

// Adds a dispatch method that returns void and takes no parameters. The index is the function's
// place among those written to this type, not its place in the list read back, where inherited
// functions come first. The assertions leave only this helper, so after a failure the test itself
// goes on.
void AddMethod(ICreateTypeInfo* type, UINT index, const wchar_t* name, MEMBERID memberId) {
  FUNCDESC desc{};
  desc.memid = memberId;
  desc.funckind = FUNC_DISPATCH;
  desc.invkind = INVOKE_FUNC;
  desc.callconv = CC_STDCALL;
  desc.elemdescFunc.tdesc.vt = VT_VOID;
  ASSERT_EQ(type->AddFuncDesc(index, &desc), S_OK);
  // The call wants pointers to writable text, hence the cast. The first name is the function's own
  // and parameter names would follow it; with no parameters the count is 1.
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  ASSERT_EQ(type->SetFuncAndParamNames(index, names, 1), S_OK);
}

}  // namespace

// Shapes that IDL doesn't give: an interface and a dispinterface that implement nothing, help
// contexts with the top bit set. (The platform counts IDispatch's functions among a written
// dispinterface's own.)
TEST_F(FixtureTree, WrittenLibraryOfTypesThatImplementNothing) {
  TypeLibWriter writer(L"Written");
  // Has neither a base nor functions, and so gets no line at all: the expected outline starts with
  // DFirst.
  ComPtr<ICreateTypeInfo> nothing = writer.AddType(L"INothing", TKIND_INTERFACE);
  ComPtr<ICreateTypeInfo> first = writer.AddType(L"DFirst", TKIND_DISPATCH);
  TypeLibWriter::ImplementIDispatch(first.Get());
  AddMethod(first.Get(), 0, L"Hello", 1);
  // Unlike its neighbours it gets neither IDispatch nor a method. At the top level it still shows,
  // with an empty Methods heading, but below Holder it is left out. Holder names it between the
  // other two, so the test also shows that the walk goes on past it to DAfter.
  ComPtr<ICreateTypeInfo> empty = writer.AddType(L"DVoid", TKIND_DISPATCH);
  ComPtr<ICreateTypeInfo> after = writer.AddType(L"DAfter", TKIND_DISPATCH);
  TypeLibWriter::ImplementIDispatch(after.Get());
  // DISPID_NEWENUM is -4, so the report below also covers a negative member id.
  AddMethod(after.Get(), 0, L"Bye", DISPID_NEWENUM);
  // The report prints help contexts as signed numbers: 0x80000000 comes out as -2147483648, and
  // 0xFFFFFFF0, set on Values below, as -16.
  ASSERT_EQ(after->SetFuncHelpContext(0, 0x80000000u), S_OK);
  ComPtr<ICreateTypeInfo> holder = writer.AddType(L"Holder", TKIND_COCLASS);
  TypeLibWriter::AddImplementedType(holder.Get(), 0, first.Get());
  TypeLibWriter::AddImplementedType(holder.Get(), 1, empty.Get());
  TypeLibWriter::AddImplementedType(holder.Get(), 2, after.Get());
  ComPtr<ICreateTypeInfo> values = writer.AddType(L"Values", TKIND_ENUM);
  VARIANT value{};
  value.vt = VT_I4;
  value.lVal = -7;
  TypeLibWriter::AddConstant(values.Get(), 0, L"Minus", value);
  ASSERT_EQ(values->SetHelpContext(0xFFFFFFF0u), S_OK);
  // Comes after the last change to the types, since the file has to hold everything that the
  // expected text names.
  ASSERT_TRUE(writer.SaveAndLoad());
  nothing.Reset(), first.Reset(), empty.Reset(), after.Reset(), holder.Reset(), values.Reset();

  // In a double-byte code page a character can take two bytes, hence twice MAX_PATH. The length of
  // -1 makes the conversion include the terminator.
  char path[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, writer.Path().c_str(), -1, path, sizeof path, nullptr, nullptr);
  const std::string shown = Show(path);
  // The lines of one written dispinterface: the seven functions of IUnknown and IDispatch, then
  // its own. The indent is a parameter because the same list stands deeper below the coclass than
  // at the top level.
  auto dispatchView = [](const std::string& indent, const char* own) {
    std::string lines;
    for (const char* function : {"QueryInterface", "AddRef", "Release", "GetTypeInfoCount", "GetTypeInfo",
                                 "GetIDsOfNames", "Invoke", own})
      lines += indent + function + " [function " + function + "]\n";
    return lines;
  };
  EXPECT_EQ(shown, "DispInterface DFirst [dispatch DFirst]\n  Methods\n" + dispatchView("    ", "Hello") +
                       "DispInterface DVoid [dispatch DVoid]\n  Methods\n"
                       "DispInterface DAfter [dispatch DAfter]\n  Methods\n" + dispatchView("    ", "Bye") +
                       "CoClass Holder [coclass Holder]\n"
                       "  DispInterface DFirst [dispatch DFirst]\n    Methods\n" + dispatchView("      ", "Hello") +
                       "  DispInterface DAfter [dispatch DAfter]\n    Methods\n" + dispatchView("      ", "Bye") +
                       "typedef Enum Values [enum Values]\n  Minus = -7\n");

  // Index 7 counts from 0 and steps over the seven inherited functions to the type's own method.
  const FunctionEntry* bye = ListAt(FindEntry(model.info, "DAfter")->dispatchInfo->functions, 7);
  EXPECT_EQ(std::string(FunctionReport(*bye)),
            "Name -> Bye\r\nDocString -> <none>\r\nHelpFile -> <none>\r\nFunction Kind -> Dispatch\r\n"
            "Invoke Kind -> normal function\r\nTotal Params -> 0\r\nOptional Params -> 0\r\nMember ID -> -4\r\n"
            "Help Context -> -2147483648\r\nvoid Bye( ) normal function");
  EXPECT_EQ(std::string(EnumReport(*FindEntry(model.info, "Values")->enumInfo)),
            "Enum -> Values\r\nDocString -> <none>\r\nHelp Context -> -16\r\n");
}

// Compares whole reports, line ends and doubled spaces included, for records as the reader fills
// them. The table takes one record of each shape, and its indexes follow the order of the
// functions in kFunctionsOutline.
TEST_F(FixtureTree, ReportsOfRecordsReadFromALibrary) {
  ASSERT_EQ(LoadLibraryFile(FixturePathA("functions.dll").c_str(), model.info), 0);
  const LibraryInfo& info = model.info;
  // These pointers lead into the model's own records, so they hold only until another library is
  // loaded into the same model.
  const InterfaceInfo* methods = FindEntry(info, "IMethods")->interfaceInfo;
  const DispatchInfo* dual = FindEntry(info, "IDual")->dispatchInfo;
  const DispatchInfo* mixed = FindEntry(info, "DMixed")->dispatchInfo;
  const DispatchInfo* propertiesOnly = FindEntry(info, "DPropertiesOnly")->dispatchInfo;
  // Indexes count from 0 in the order of the tree's lines: function 0 of IMethods is Pair and
  // function 4 is Many.
  auto function = [](const FunctionEntry* first, int index) { return FunctionReport(*ListAt(first, index)); };
  auto property = [](const PropertyEntry* first, int index) { return PropertyReport(*ListAt(first, index)); };
  // The two lines of a record with neither documentation nor a help file.
  const std::string none = "DocString -> <none>\r\nHelpFile -> <none>\r\n";
  // Ends in the middle of a line, as does the next one; each case goes on with its own invoke
  // kind.
  const std::string pureVirtual = "Function Kind -> Pure Virtual\r\nInvoke Kind -> ";
  const std::string dispatch = "Function Kind -> Dispatch\r\nInvoke Kind -> ";

  // Member ids that the IDL doesn't set follow the function's position: Pair, at index 0, has
  // 1610678272 (0x60010000) and Optional, at index 7, has 1610678279. Both Size functions share
  // 1610678277, being one property. Optional counts one optional parameter although its text marks
  // two. The library's CLSID is all zeros because it was loaded by file name, with no control's
  // class to show.
  struct ReportCase {
    const char* what;
    // A string of its own, filled while the row is built, so a later report can't change the text
    // of an earlier row.
    std::string report;
    std::string expected;
  } cases[] = {
      {"interface", InterfaceReport(*methods), "IMethods\r\nDocString -> Methods of every shape\r\nHelpFile -> <none>\r\n"},
      {"method with documentation", function(methods->functions, 0),
       "Name -> Pair\r\nDocString -> Two named parameters\r\nHelpFile -> <none>\r\n" + pureVirtual +
           "normal function\r\nTotal Params -> 2\r\nOptional Params -> 0\r\nMember ID -> 1610678272\r\n"
           "Help Context -> 0\r\nHRESULT Pair( long a, long b) normal function"},
      {"pointer parameter", function(methods->functions, 1),
       "Name -> Out\r\n" + none + pureVirtual +
           "normal function\r\nTotal Params -> 1\r\nOptional Params -> 0\r\nMember ID -> 1610678273\r\n"
           "Help Context -> 0\r\nHRESULT Out( long *  result) normal function"},
      {"returns an interface pointer", function(methods->functions, 3),
       "Name -> GiveFoo\r\n" + none + pureVirtual +
           "normal function\r\nTotal Params -> 0\r\nOptional Params -> 0\r\nMember ID -> 1610678275\r\n"
           "Help Context -> 0\r\nIFoo* GiveFoo( ) normal function"},
      {"25 parameters, 19 with names", function(methods->functions, 4),
       "Name -> Many\r\n" + none + pureVirtual +
           "normal function\r\nTotal Params -> 25\r\nOptional Params -> 0\r\nMember ID -> 1610678276\r\n"
           "Help Context -> 0\r\nHRESULT Many( long p1, long p2, long p3, long p4, long p5, long p6, long p7, "
           "long p8, long p9, long p10, long p11, long p12, long p13, long p14, long p15, long p16, long p17, "
           "long p18, long p19, long <none>, long <none>, long <none>, long <none>, long <none>, long <none>) "
           "normal function"},
      {"property put", function(methods->functions, 5),
       "Name -> Size\r\n" + none + pureVirtual +
           "propput\r\nTotal Params -> 1\r\nOptional Params -> 0\r\nMember ID -> 1610678277\r\n"
           "Help Context -> 0\r\nHRESULT Size( long <none>) propput"},
      {"property get", function(methods->functions, 6),
       "Name -> Size\r\n" + none + pureVirtual +
           "propget\r\nTotal Params -> 1\r\nOptional Params -> 0\r\nMember ID -> 1610678277\r\n"
           "Help Context -> 0\r\nHRESULT Size( long *  <none>) propget"},
      {"optional variant and a default value", function(methods->functions, 7),
       "Name -> Optional\r\n" + none + pureVirtual +
           "normal function\r\nTotal Params -> 2\r\nOptional Params -> 1\r\nMember ID -> 1610678279\r\n"
           "Help Context -> 0\r\nHRESULT Optional( [optional] variant v, [optional] long d) normal function"},
      {"dual dispinterface", DispatchReport(*dual),
       "Dispatch -> IDual\r\nDocString -> Dual\r\nHelpFile -> <none>\r\nNumber of Interfaces -> 1\r\n"
       "UUID -> {3F0E8B20-5A61-4C1E-9D2B-7E4A10C0B005}\r\n"},
      {"its interface", InterfaceReport(*dual->dualInterface), "IDual\r\nDocString -> Dual\r\nHelpFile -> <none>\r\n"},
      {"dispatch method with an id", function(dual->dualInterface->functions, 8),
       "Name -> Stop\r\n" + none + dispatch +
           "normal function\r\nTotal Params -> 1\r\nOptional Params -> 0\r\nMember ID -> 2\r\n"
           "Help Context -> 0\r\nvoid Stop( long when) normal function"},
      {"inherited IUnknown method", function(dual->functions, 0),
       "Name -> QueryInterface\r\n" + none + dispatch +
           "normal function\r\nTotal Params -> 2\r\nOptional Params -> 0\r\nMember ID -> 1610612736\r\n"
           "Help Context -> 0\r\nvoid QueryInterface( GUID*  riid, pointer *  ppvObj) normal function"},
      {"dispinterface", DispatchReport(*mixed),
       "Dispatch -> DMixed\r\nDocString -> Methods and properties\r\nHelpFile -> <none>\r\n"
       "Number of Interfaces -> 1\r\nUUID -> {3F0E8B20-5A61-4C1E-9D2B-7E4A10C0B006}\r\n"},
      {"dispinterface method", function(mixed->functions, 1),
       "Name -> Find\r\n" + none + dispatch +
           "normal function\r\nTotal Params -> 0\r\nOptional Params -> 0\r\nMember ID -> 4\r\n"
           "Help Context -> 0\r\nIFoo* Find( ) normal function"},
      {"plain property", property(mixed->properties, 0), "long  Count()\r\n" + none},
      {"pointer property", property(mixed->properties, 1), "IFoo*  Target()\r\n" + none},
      {"string property", property(propertiesOnly->properties, 1), "unicode string*  Title()\r\n" + none},
      {"coclass", CoClassReport(*FindEntry(info, "Mixed")->coclassInfo),
       "CoClass -> Mixed\r\nDocString -> An interface and two dispinterfaces\r\nHelpFile -> <none>\r\n"
       "UUID -> {3F0E8B20-5A61-4C1E-9D2B-7E4A10C0B008}\r\n"},
      {"library", LibraryReport(info),
       "TYPELIBARAY Functions\r\nCLSID {00000000-0000-0000-0000-000000000000}\r\n"
       "Documentation = Interfaces, dispinterfaces and coclasses\r\nFile = " +
           FixturePathA("functions.dll") + "\r\nHelp File <none>\r\nHelp context 0\r\nSyskind = " +
           (sizeof(void*) == 8 ? "SYS_UNKNOWN" : "SYS_WIN32") + "\r\nMajorVerNum = 2\r\nMinorVerNum = 0\r\n"},
  };
  // Expectations, so that one wrong report doesn't hide the others; the case's text tells them
  // apart.
  for (const ReportCase& c : cases) EXPECT_EQ(c.report, c.expected) << c.what;

  // The second library gets a model of its own, which leaves the records found in the first one in
  // place.
  LoadedModel variables;
  ASSERT_EQ(LoadLibraryFile(FixturePathA("variables.dll").c_str(), variables.info), 0);
  EXPECT_EQ(std::string(EnumReport(*FindEntry(variables.info, "Colours")->enumInfo)),
            "Enum -> Colours\r\nDocString -> Values in declaration order\r\nHelp Context -> 0\r\n");
  // The count is of constants alone: the module has functions, and the number is still 0.
  EXPECT_EQ(std::string(ModuleReport(*FindEntry(variables.info, "OnlyFunctions")->moduleInfo)),
            "Module -> OnlyFunctions\r\nDocString -> Functions only\r\nHelp Context -> 0\r\nNumber of consts -> 0\r\n");
  EXPECT_EQ(std::string(AliasReport(*FindEntry(variables.info, "ThingPointer")->aliasInfo)),
            "Module -> ThingPointer\r\nDocString -> <none>\r\nHelp Context -> 0\r\n"
            "UUID -> {3F0E8B20-5A61-4C1E-9D2B-7E4A10C0A006}\r\n");
}

// The whole road of a selection: a registered control's server file, its icon and library.
TEST_F(FixtureTree, AControlsLibraryWithItsIconAndClass) {
  // Gives the fixture library a class id in the registry, so that the load below starts from a
  // control's class, as it does in the program, and not from a path.
  ScratchClass control;
  control.RegisterServer(FixturePathA("functions.dll"));
  ASSERT_EQ(LoadLibraryInfo(&control.Clsid(), model.info), 0);
  // Needed before the icon pane is compared: with no icon on either side, null would equal null
  // and the check would pass without proving anything.
  ASSERT_TRUE(model.info.icon);
  // Fills all that the checks below read: the tree, the icon pane, the help button and the upper
  // pane.
  FillLibraryTree(window.dialog, model.info);

  // Read back from the real tree control, where Show takes the outline built from the model. Both
  // have to give the same text.
  EXPECT_EQ(ReadOutline(window.tree), Outline(kFunctionsOutline));
  // The pane holds the model's own handle and not a copy, so the icon must not be destroyed while
  // it is still shown.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window.iconPane, STM_GETICON, 0, 0)), model.info.icon);
  EXPECT_FALSE(IsWindowEnabled(window.helpButton)) << "the library names no help file";
  // A class id in braces takes 38 characters and a terminator, which fits in 40.
  wchar_t clsid[40] = {};
  StringFromGUID2(control.Clsid(), clsid, 40);
  char narrowClsid[40] = {};
  WideCharToMultiByte(CP_ACP, 0, clsid, -1, narrowClsid, sizeof narrowClsid, nullptr, nullptr);
  const std::string head = std::string("TYPELIBARAY Functions\r\nCLSID ") + narrowClsid + "\r\n";
  // Only the first two lines are compared. What matters here is the class id, which is all zeros
  // when a library is loaded by file name; the remaining lines are covered by the reports test.
  EXPECT_EQ(WindowText(window.upperPane).substr(0, head.size()), head);

  // The next control's library replaces every line, the icon and the report; the first
  // control's icon is destroyed once the pane no longer shows it.
  HICON firstIcon = model.info.icon;
  ScratchClass next;
  next.RegisterServer(FixturePathA("variables.dll"));
  // Taken after the first load and before the second, so that the difference counts only the icons
  // destroyed by the change of library.
  long destroyed = CountIcons().destroyed;
  // Loads into the same model on purpose: the records of the first library are replaced, so
  // nothing found in them may be used from here on.
  ASSERT_EQ(LoadLibraryInfo(&next.Clsid(), model.info), 0);
  FillLibraryTree(window.dialog, model.info);
  // The first 15 characters are enough to tell that the first line is now IThing's.
  EXPECT_EQ(ReadOutline(window.tree).substr(0, 15), "Interface IThin");
  // Would find the old lines if the new ones had been added to the tree without clearing it.
  EXPECT_EQ(ReadOutline(window.tree).find("IMethods"), std::string::npos);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window.iconPane, STM_GETICON, 0, 0)), model.info.icon);
  // The first icon is gone by now; its handle is compared as a value and not used as an icon.
  EXPECT_NE(model.info.icon, firstIcon);
  // Exactly one: no change would mean that the first icon leaked, and two that the new one was
  // destroyed along with it.
  EXPECT_EQ(CountIcons().destroyed, destroyed + 1);
  // The 21 characters reach just to the end of the library's name.
  EXPECT_EQ(WindowText(window.upperPane).substr(0, 21), "TYPELIBARAY Variables");
}
