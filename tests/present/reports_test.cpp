/*
 * Builds type library records by hand, turns them into report text and compares that text exactly,
 * down to blanks and line ends. Records come from a HandModel, get their documentation and odd
 * field values set by the test, and then go to the report function for their type. The text comes
 * back as a const char* and is copied into a std::string before it is compared. Later tests cover
 * failing allocations, texts longer than their buffers, and the dispatch on a record's tag, both
 * as a returned text and as shown in a window's pane.
 */
#include "present/reports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/hand_model.h"
#include "support/library_window.h"
#include "support/tree_outline.h"

namespace {

// The report is held as a callable and not as finished text, so it is made only when its case is
// checked.
struct ReportCase {
  const char* what;
  std::function<const char*()> report;
  std::string expected;
};

// Makes one report at a time and copies it into a string before the next case runs, so no case
// depends on an earlier returned pointer staying valid.
void ExpectReports(const std::vector<ReportCase>& cases) {
  for (const ReportCase& c : cases) EXPECT_EQ(std::string(c.report()), c.expected) << c.what;
}

class Reports : public testing::Test {
 protected:
  // Returns the same pointer with its concrete type, so a call can wrap a model factory and still
  // be passed to the report for that type. T needs the three documentation fields.
  template <class T>
  T* Documented(T* record, const char* docString, const char* helpFile, uint32_t helpContext) {
    record->docString = model.Text(docString);
    record->helpFile = model.Text(helpFile);
    record->helpContext = helpContext;
    return record;
  }

  // Google Test builds a new fixture for each TEST_F, so records and texts are not carried from
  // one test to the next. The tests use its records through raw pointers and don't free them.
  HandModel model;
};

}  // namespace

// Help contexts are stored unsigned but printed as signed 32-bit numbers: 0x80000000 reads
// -2147483648, 0x80000001 reads -2147483647 and 0xFFFFFFFF reads -1.
TEST_F(Reports, TypeReportsShowTheirFieldsWithSignedHelpContexts) {
  auto* colors = Documented(model.VarList(TAG_ENUM, "Colors", {model.Member("Red", 0)}), "The colors",
                            "colors.hlp", 7);
  auto* highBit = Documented(model.VarList(TAG_ENUM, "Flags"), "<none>", "<none>", 0x80000000u);
  auto* allBits = Documented(model.VarList(TAG_ENUM, "Masks"), "", "", 0xFFFFFFFFu);
  // No count is set by hand here: the three members passed in must give "Number of consts -> 3".
  auto* constants = Documented(model.VarList(TAG_MODULE, "Constants", {model.Member("A", 1), model.Member("B", 2),
                                                                        model.Member("C", 3)}),
                               "Numbers", "mod.hlp", 12);
  auto* alias = Documented(model.Alias("Handle", "long "), "A handle", "alias.hlp", 0x80000001u);
  auto* unknown = Documented(model.Interface("IUnknownThing"), "An interface", "iface.hlp", 99);
  auto* undocumented = model.Interface("IPlain");
  auto* dispatch = Documented(model.Dispatch("DEvents", {model.Function("Fire")}), "Events", "events.hlp", 5);
  // Differs on purpose from the single function in the record: the report must print this field,
  // 3, and not the length of the function list.
  dispatch->interfaceCount = 3;
  auto* noDoc = model.Dispatch("DQuiet");
  noDoc->interfaceCount = 0;
  auto* coclass = Documented(model.CoClass("Widget", nullptr), "A widget", "C:\\help\\widget.chm", 4);

  // The lambdas capture the local pointers by reference. That holds because they are run before
  // ExpectReports returns.
  ExpectReports({
      {"enum", [&] { return EnumReport(*colors); },
       "Enum -> Colors\r\nDocString -> The colors\r\nHelp Context -> 7\r\n"},
      {"enum, help context with its top bit set", [&] { return EnumReport(*highBit); },
       "Enum -> Flags\r\nDocString -> <none>\r\nHelp Context -> -2147483648\r\n"},
      {"enum, help context of all bits", [&] { return EnumReport(*allBits); },
       "Enum -> Masks\r\nDocString -> \r\nHelp Context -> -1\r\n"},
      {"module", [&] { return ModuleReport(*constants); },
       "Module -> Constants\r\nDocString -> Numbers\r\nHelp Context -> 12\r\nNumber of consts -> 3\r\n"},
      {"alias, which reads like a module", [&] { return AliasReport(*alias); },
       std::string("Module -> Handle\r\nDocString -> A handle\r\nHelp Context -> -2147483647\r\nUUID -> ") +
           kTestGuidText + "\r\n"},
      {"interface", [&] { return InterfaceReport(*unknown); },
       "IUnknownThing\r\nDocString -> An interface\r\nHelpFile -> iface.hlp\r\n"},
      {"interface without documentation", [&] { return InterfaceReport(*undocumented); },
       "IPlain\r\nDocString -> <none>\r\nHelpFile -> <none>\r\n"},
      {"dispinterface", [&] { return DispatchReport(*dispatch); },
       std::string("Dispatch -> DEvents\r\nDocString -> Events\r\nHelpFile -> events.hlp\r\n"
                   "Number of Interfaces -> 3\r\nUUID -> ") +
           kTestGuidText + "\r\n"},
      {"dispinterface without documentation", [&] { return DispatchReport(*noDoc); },
       std::string("Dispatch -> DQuiet\r\nDocString -> <none>\r\nHelpFile -> <none>\r\n"
                   "Number of Interfaces -> 0\r\nUUID -> ") +
           kTestGuidText + "\r\n"},
      {"coclass", [&] { return CoClassReport(*coclass); },
       std::string("CoClass -> Widget\r\nDocString -> A widget\r\nHelpFile -> C:\\help\\widget.chm\r\nUUID -> ") +
           kTestGuidText + "\r\n"},
  });
}

// A plain type's name brings one blank and the report adds another before the property's name,
// hence "long  Count()".
TEST_F(Reports, PropertyReportPutsTwoBlanksAfterAPlainType) {
  auto* count = Documented(model.Property("Count", VT_I4), "How many", "props.hlp", 3);
  // Pointers and fixed arrays use the stored text, which already ends in a blank: "IFoo* " plus
  // the report's own blank gives "IFoo*  Child()".
  auto* child = model.Property("Child", VT_PTR, "IFoo* ");
  auto* grid = model.Property("Grid", VT_CARRAY, "short [0 ...1 ][0 ...2 ] ");
  // This type yields no name at all, so only the report's own blank is left in front of "Thing()".
  auto* untyped = model.Property("Thing", VT_UNKNOWN);
  auto* text = model.Property("Caption", VT_BSTR);

  ExpectReports({
      {"plain type", [&] { return PropertyReport(*count); },
       "long  Count()\r\nDocString -> How many\r\nHelpFile -> props.hlp\r\n"},
      {"pointer, stored text", [&] { return PropertyReport(*child); },
       "IFoo*  Child()\r\nDocString -> <none>\r\nHelpFile -> <none>\r\n"},
      {"fixed array, stored text", [&] { return PropertyReport(*grid); },
       "short [0 ...1 ][0 ...2 ]  Grid()\r\nDocString -> <none>\r\nHelpFile -> <none>\r\n"},
      {"type without a name", [&] { return PropertyReport(*untyped); },
       " Thing()\r\nDocString -> <none>\r\nHelpFile -> <none>\r\n"},
      {"string", [&] { return PropertyReport(*text); },
       "unicode string*  Caption()\r\nDocString -> <none>\r\nHelpFile -> <none>\r\n"},
  });
}

// The invoke kind appears twice in a function report: on its own line and again after the
// prototype, which ends the text without a line end.
TEST_F(Reports, FunctionReportShowsKindsCountsAndPrototype) {
  auto* add = Documented(model.Function("Add", {model.Param("x", VT_I4), model.Param("y", VT_I4),
                                                model.Param("z", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT)}),
                         "Adds", "math.hlp", 0x80000000u);
  // The count is a field of its own, set apart from the parameter flags. The "Optional Params"
  // line prints this field, while "Total Params" shows 3 for the three parameters.
  add->optionalParamCount = 1;
  add->memberId = -4;
  auto* caption = model.Function("Caption");
  caption->funcKind = FUNC_DISPATCH;
  caption->invokeKind = INVOKE_PROPERTYGET;
  // Member ids are printed in signed decimal: 0x60020000 reads 1610743808, and the -4 above stays
  // -4.
  caption->memberId = 0x60020000;
  caption->returnVarType = VT_BSTR;
  auto* odd = model.Function("Odd");
  odd->funcKind = 5;
  odd->invokeKind = INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT;
  odd->memberId = -552;

  ExpectReports({
      {"method with an optional variant", [&] { return FunctionReport(*add); },
       "Name -> Add\r\nDocString -> Adds\r\nHelpFile -> math.hlp\r\nFunction Kind -> Pure Virtual\r\n"
       "Invoke Kind -> normal function\r\nTotal Params -> 3\r\nOptional Params -> 1\r\nMember ID -> -4\r\n"
       "Help Context -> -2147483648\r\n"
       "HRESULT Add( long x, long y, [optional] variant z) normal function"},
      {"property get of a dispinterface", [&] { return FunctionReport(*caption); },
       "Name -> Caption\r\nDocString -> <none>\r\nHelpFile -> <none>\r\nFunction Kind -> Dispatch\r\n"
       "Invoke Kind -> propget\r\nTotal Params -> 0\r\nOptional Params -> 0\r\nMember ID -> 1610743808\r\n"
       "Help Context -> 0\r\n"
       "unicode string* Caption( ) propget"},
      {"kinds outside the tables", [&] { return FunctionReport(*odd); },
       "Name -> Odd\r\nDocString -> <none>\r\nHelpFile -> <none>\r\nFunction Kind -> <None>\r\n"
       "Invoke Kind -> <none>\r\nTotal Params -> 0\r\nOptional Params -> 0\r\nMember ID -> -552\r\n"
       "Help Context -> 0\r\n"
       "HRESULT Odd( ) <none>"},
  });
}

namespace {

// The report's last line: the prototype, a blank and the invoke kind.
std::string PrototypeLine(const FunctionEntry& function) {
  std::string report = FunctionReport(function);
  // Works because the report doesn't end in a line end: the last "\r\n" is the one before the
  // prototype, and adding 2 steps over it.
  return report.substr(report.rfind("\r\n") + 2);
}

// The "Optional Params -> " line's number.
std::string OptionalParamsLine(const FunctionEntry& function) {
  std::string report = FunctionReport(function);
  // The label must be in the report, since substr throws when it starts from npos. The result
  // keeps the label, as in "Optional Params -> 1", and stops before the line end.
  size_t at = report.find("Optional Params -> ");
  return report.substr(at, report.find("\r\n", at) - at);
}

}  // namespace

// The "[optional]" marks follow each parameter's flags. The function's optional count has no part
// in them, so several cases below make the two disagree.
TEST_F(Reports, PrototypeMarksExactlyTheParametersThePlatformFlagsOptional) {
  const uint16_t in = PARAMFLAG_FIN, optional = PARAMFLAG_FIN | PARAMFLAG_FOPT,
                 withDefault = PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT,
                 retval = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;

  auto* none = model.Function("Ping");
  auto* required = model.Function("Move", {model.Param("x", VT_I4), model.Param("y", VT_I4), model.Param("z", VT_I4)});
  // The optional parameter isn't the last one here. Marking one parameter from the end, as the
  // count of 1 might suggest, would hit "result" instead of "index".
  auto* beforeRetval = model.Function(
      "Item", {model.Param("index", VT_VARIANT, optional), model.Param("result", VT_PTR, retval, "IDispatch* ")});
  beforeRetval->optionalParamCount = 1;
  // The optional count isn't set for this function and prints as 0, yet the parameter is marked
  // because its flags include PARAMFLAG_FOPT.
  auto* defaulted = model.Function("Scale", {model.Param("factor", VT_I4, withDefault)});
  auto* vararg = model.Function("Print", {model.Param("format", VT_BSTR, in),
                                          model.Param("args", VT_SAFEARRAY, in, "variant* ")});
  // The platform uses -1 in this count for a function with a variable argument list. It is printed
  // as it stands and marks no parameter.
  vararg->optionalParamCount = -1;
  auto* lastThree = model.Function("Span", {model.Param("a", VT_I2), model.Param("b", VT_I2),
                                            model.Param("c", VT_VARIANT, optional),
                                            model.Param("d", VT_VARIANT, optional),
                                            model.Param("e", VT_VARIANT, optional)});
  lastThree->optionalParamCount = 3;
  auto* countWithoutFlags = model.Function("Lone", {model.Param("only", VT_BOOL)});
  // A count larger than the parameter list must neither mark the only parameter nor disturb the
  // prototype.
  countWithoutFlags->optionalParamCount = 2;
  auto* putValue = model.Function("Width", {model.Param("<none>", VT_I4)});
  putValue->invokeKind = INVOKE_PROPERTYPUT;
  putValue->returnVarType = VT_VOID;
  auto* returnsPointer = model.Function("Parent");
  returnsPointer->returnVarType = VT_PTR;
  // A pointer return type is taken from the stored text, and that text's trailing blank is the
  // only one before the name: "IFoo* Parent".
  returnsPointer->returnTypeText = model.Text("IFoo* ");
  // Unlike a return type, a parameter's stored text gets a further blank: "long * " becomes "long
  // *  left". The user-defined type follows the same rule.
  auto* byRef = model.Function("Swap", {model.Param("left", VT_PTR, in | PARAMFLAG_FOUT, "long * "),
                                        model.Param("right", VT_USERDEFINED, in, "POINT2 ")});
  byRef->invokeKind = INVOKE_PROPERTYPUTREF;

  struct PrototypeCase {
    const char* what;
    const FunctionEntry* function;
    const char* line;
  } cases[] = {
      {"no parameters: one blank inside", none, "HRESULT Ping( ) normal function"},
      {"no optional parameters", required, "HRESULT Move( long x, long y, long z) normal function"},
      {"optional variant before [out, retval]", beforeRetval,
       "HRESULT Item( [optional] variant index, IDispatch*  result) normal function"},
      {"a default value makes it optional", defaulted, "HRESULT Scale( [optional] long factor) normal function"},
      {"vararg function", vararg, "HRESULT Print( unicode string* format, variant*  args) normal function"},
      {"three optional at the end", lastThree,
       "HRESULT Span( short a, short b, [optional] variant c, [optional] variant d, [optional] variant e) "
       "normal function"},
      {"a count without flags marks nothing", countWithoutFlags, "HRESULT Lone( boolean only) normal function"},
      {"property put's unnamed value", putValue, "void Width( long <none>) propput"},
      {"pointer return type, stored text", returnsPointer, "IFoo* Parent( ) normal function"},
      {"composite parameters get one more blank", byRef, "HRESULT Swap( long *  left, POINT2  right) propputref"},
  };
  // Only the last line is compared, so these cases don't depend on the counts and ids printed
  // above it.
  for (const PrototypeCase& c : cases) EXPECT_EQ(PrototypeLine(*c.function), c.line) << c.what;

  EXPECT_EQ(OptionalParamsLine(*vararg), "Optional Params -> -1");
  EXPECT_EQ(OptionalParamsLine(*beforeRetval), "Optional Params -> 1");
  // The prototype of this function marks one parameter while the count line shows 0: the two come
  // from different fields.
  EXPECT_EQ(OptionalParamsLine(*defaulted), "Optional Params -> 0");
}

// One record is checked as a whole text and then reused with other system kinds, for which only
// the affected line is looked up.
TEST_F(Reports, LibraryReportShowsTheSelectedControlsClass) {
  LibraryInfo info = model.Library("Widgets", {});
  info.docString = model.Text("Widget controls");
  info.serverFile = model.Text("C:\\windows\\system32\\widgets.ocx");
  info.helpFile = model.Text("C:\\help\\widgets.hlp");
  // Printed signed, like the help contexts of the type reports: 0xFFFFFFFE is -2.
  info.helpContext = 0xFFFFFFFEu;
  info.libAttr.guid = GUID{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  // The largest value a 16-bit version number can hold. It must print as 65535, where a signed
  // reading would give -1.
  info.libAttr.wMajorVerNum = 65535;
  info.libAttr.wMinorVerNum = 2;

  const std::string expected = std::string("TYPELIBARAY Widgets\r\nCLSID ") + kTestGuidText +
                               "\r\nDocumentation = Widget controls\r\nFile = C:\\windows\\system32\\widgets.ocx\r\n"
                               "Help File C:\\help\\widgets.hlp\r\nHelp context -2\r\nSyskind = SYS_WIN32\r\n"
                               "MajorVerNum = 65535\r\nMinorVerNum = 2\r\n";
  EXPECT_EQ(LibraryReport(info), expected);

  // The line ends on both sides of the searched text make it match a whole line and not just the
  // start of a longer one.
  info.libAttr.syskind = SYS_WIN64;
  EXPECT_NE(std::string(LibraryReport(info)).find("\r\nSyskind = SYS_UNKNOWN\r\n"), std::string::npos);
  info.libAttr.syskind = SYS_WIN16;
  EXPECT_NE(std::string(LibraryReport(info)).find("\r\nSyskind = SYS_WIN16\r\n"), std::string::npos);
}

namespace {

// Makes every task-memory allocation fail while it is registered, so that the platform can't
// hand out a GUID's text.
class FailingAllocations : public IMallocSpy {
 public:
  // Registration can fail, for example when another spy is already in place. The result is kept
  // for the test to check and for the destructor.
  FailingAllocations() { registered_ = CoRegisterMallocSpy(this) == S_OK; }
  ~FailingAllocations() {
    // Revokes only what this object registered. Without the condition, a failed registration would
    // lead to removing someone else's spy.
    if (registered_) CoRevokeMallocSpy();
  }
  bool registered() const { return registered_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IMallocSpy) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the object lives in a scope of the test: Release must not
  // delete it, and its lifetime doesn't follow COM references.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Asks the allocator for 0 bytes whatever was requested, so no usable block comes about.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T) override { return 0; }
  // What this returns is what the allocating caller receives, so null looks like running out of
  // memory.
  void* STDMETHODCALLTYPE PostAlloc(void*) override { return nullptr; }
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override { return request; }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  // The block and its new size go on unchanged, so resizing isn't made to fail by this hook.
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override {
    *newRequest = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  bool registered_ = false;
};

}  // namespace

TEST_F(Reports, GuidWithoutTextShowsNone) {
  auto* coclass = model.CoClass("Widget", nullptr);
  auto* alias = model.Alias("Handle", "long ");
  auto* dispatch = model.Dispatch("DEvents");
  LibraryInfo info = model.Library("Widgets", {});
  // Declared outside the inner scope so that the comparisons run after the spy is gone. Filling
  // them while it is active works because std::string doesn't use the COM task allocator.
  std::string coclassReport, aliasReport, dispatchReport, libraryReport;
  {
    FailingAllocations failing;
    // Stops the test if the spy isn't in place, since the reports would then contain the GUID's
    // text and the later comparisons would mislead.
    ASSERT_TRUE(failing.registered());
    coclassReport = CoClassReport(*coclass);
    aliasReport = AliasReport(*alias);
    dispatchReport = DispatchReport(*dispatch);
    libraryReport = LibraryReport(info);
  }
  EXPECT_EQ(coclassReport, "CoClass -> Widget\r\nDocString -> <none>\r\nHelpFile -> <none>\r\nUUID -> <none>\r\n");
  EXPECT_EQ(aliasReport, "Module -> Handle\r\nDocString -> <none>\r\nHelp Context -> 0\r\nUUID -> <none>\r\n");
  EXPECT_NE(dispatchReport.find("\r\nUUID -> <none>\r\n"), std::string::npos);
  EXPECT_NE(libraryReport.find("\r\nCLSID <none>\r\n"), std::string::npos);
  // Once allocations work again, so does the text.
  EXPECT_NE(std::string(CoClassReport(*coclass)).find(kTestGuidText), std::string::npos);
}

// There are two limits: the prototype is cut by itself first, and then the report as a whole is
// cut at REPORT_SIZE - 1 characters, which leaves room for the terminator.
TEST_F(Reports, LongTextsAreCutAtTheirBuffersEnd) {
  const std::string longName(600, 'n'), longDoc(600, 'd'), longHelp(600, 'h');
  auto* function = model.Function(longName, {model.Param(std::string(600, 'p'), VT_I4),
                                             model.Param(std::string(600, 'q'), VT_I4)});
  function->docString = model.Text(longDoc);
  function->helpFile = model.Text(longHelp);
  // Same name and parameters but no long documentation, so the whole report stays at 1829
  // characters and only the prototype's own limit shows.
  auto* shortDoc = model.Function(longName, {model.Param(std::string(600, 'p'), VT_I4),
                                             model.Param(std::string(600, 'q'), VT_I4)});

  // Everything the report would say if nothing were cut.
  const std::string prototype = "HRESULT " + longName + "( long " + std::string(600, 'p') + ", long " +
                                std::string(600, 'q') + ")";
  const std::string head = "Name -> " + longName + "\r\nDocString -> ";
  const std::string middle = "\r\nFunction Kind -> Pure Virtual\r\nInvoke Kind -> normal function\r\n"
                             "Total Params -> 2\r\nOptional Params -> 0\r\nMember ID -> 0\r\nHelp Context -> 0\r\n";

  std::string report = FunctionReport(*function);
  // Uncut, this comes to 3017 characters. The prototype's share ends inside the first parameter:
  // 1023 less the 615 characters before it leaves 408 of the 600 'p's, and the invoke kind still
  // follows.
  const std::string full = head + longDoc + "\r\nHelpFile -> " + longHelp + middle + prototype.substr(0, 1023) +
                           " normal function";
  EXPECT_EQ(report.size(), REPORT_SIZE - 1);
  EXPECT_EQ(report, full.substr(0, REPORT_SIZE - 1));

  // With room in the report, the prototype alone is cut: at 1023 characters.
  report = FunctionReport(*shortDoc);
  EXPECT_EQ(report, head + "<none>\r\nHelpFile -> <none>" + middle + prototype.substr(0, 1023) + " normal function");

  // Stored type text has a much smaller limit: 59 of the 600 characters remain. No trailing blank
  // survives the cut, so only the report's own blank stands before "Size()".
  auto* property = model.Property("Size", VT_USERDEFINED, std::string(600, 't').c_str());
  EXPECT_EQ(std::string(PropertyReport(*property)),
            std::string(59, 't') + " Size()\r\nDocString -> <none>\r\nHelpFile -> <none>\r\n");

  auto* coclass = model.CoClass(longName, nullptr);
  coclass->docString = model.Text(longDoc);
  coclass->helpFile = model.Text(longHelp);
  // The expected text goes through substr, which leaves a shorter text as it is, so the comparison
  // holds whether or not this report reaches the limit.
  report = CoClassReport(*coclass);
  EXPECT_EQ(report, ("CoClass -> " + longName + "\r\nDocString -> " + longDoc + "\r\nHelpFile -> " + longHelp +
                     "\r\nUUID -> " + kTestGuidText + "\r\n")
                        .substr(0, REPORT_SIZE - 1));

  LibraryInfo info = model.Library(longName, {});
  info.docString = model.Text(longDoc);
  info.serverFile = model.Text(std::string(600, 'f'));
  info.helpFile = model.Text(longHelp);
  report = LibraryReport(info);
  EXPECT_EQ(report.size(), REPORT_SIZE - 1);
  // The heading with its blank takes 12 characters, so this covers the heading and the full
  // 600-character name, which must come through uncut.
  EXPECT_EQ(report.substr(0, 12 + 600), "TYPELIBARAY " + longName);
}

TEST(RecordReport, IsNullForEveryTagWithoutAReport) {
  HandModel model;
  // Copies just the header, so the tag can be changed without touching the model's record. The
  // enum report has to manage with header fields alone, as nothing else is there to read.
  DocHeader odd = *model.VarList(TAG_ENUM, "Colors");
  EXPECT_STREQ(RecordReport(&odd), "Enum -> Colors\r\nDocString -> <none>\r\nHelp Context -> 0\r\n");
  // Use only tags without a report here. A tag whose report reads more than the header would go
  // past the end of this copy.
  for (int32_t tag : {int32_t{TAG_RECORD}, int32_t{TAG_UNION}, 8, int32_t{TAG_VARIABLE}, int32_t{TAG_PROBED_INTERFACE}, 13, -1}) {
    odd.tag = tag;
    EXPECT_EQ(RecordReport(&odd), nullptr) << tag;
  }
  EXPECT_EQ(RecordReport(nullptr), nullptr);
}

TEST(ShowRecordReport, ReportsRecordsThatHaveOneAndLeavesThePaneForTheRest) {
  LibraryWindow window;
  HandModel model;
  auto* colors = model.VarList(TAG_ENUM, "Colors");
  auto* shapes = model.VarList(TAG_RECORD, "Shapes");
  auto* mixed = model.VarList(TAG_UNION, "Mixed");
  auto* member = model.Member("Red", 0);

  // Puts a known text into the pane first. Without it, the checks below couldn't tell a pane that
  // was left alone from one that was cleared.
  ShowRecordReport(window.lowerPane, colors);
  const std::string enumReport = "Enum -> Colors\r\nDocString -> <none>\r\nHelp Context -> 0\r\n";
  EXPECT_EQ(WindowText(window.lowerPane), enumReport);
  for (const DocHeader* record : {static_cast<const DocHeader*>(shapes), static_cast<const DocHeader*>(mixed),
                                  static_cast<const DocHeader*>(member)}) {
    ShowRecordReport(window.lowerPane, record);
    EXPECT_EQ(WindowText(window.lowerPane), enumReport) << RecordLabel(record);
  }

  DocHeader odd = *colors;
  // Unknown tags, negative and large ones included, must also leave the earlier text standing.
  for (int32_t tag : {8, 12, 13, -1, 1000}) {
    odd.tag = tag;
    ShowRecordReport(window.lowerPane, &odd);
    EXPECT_EQ(WindowText(window.lowerPane), enumReport) << tag;
  }
  ShowRecordReport(window.lowerPane, nullptr);
  EXPECT_EQ(WindowText(window.lowerPane), enumReport);

  struct Shown {
    const DocHeader* record;
    std::string begins;
  } shown[] = {
      {model.VarList(TAG_MODULE, "Constants"), "Module -> Constants\r\n"},
      {model.Alias("Handle", "long "), "Module -> Handle\r\n"},
      {model.Interface("IFoo"), "IFoo\r\n"},
      {model.Dispatch("DFoo"), "Dispatch -> DFoo\r\n"},
      {model.CoClass("Foo", nullptr), "CoClass -> Foo\r\n"},
      {model.Function("Ping"), "Name -> Ping\r\n"},
      {model.Property("Count"), "long  Count()\r\n"},
      {colors, "Enum -> Colors\r\n"},
  };
  // Each expected beginning differs from the one before it, and the first differs from the enum
  // text still in the pane, so a call that changes nothing would fail.
  for (const Shown& s : shown) {
    ShowRecordReport(window.lowerPane, s.record);
    EXPECT_EQ(WindowText(window.lowerPane).substr(0, s.begins.size()), s.begins);
  }
}
