/*
 * Checks how the model of a type library becomes the lines of a tree, and what a fill does to the
 * dialog's controls. Libraries are put together by hand with HandModel. The LibraryLines tests
 * compare the built lines as an indented outline without a window; the LibraryTree tests call
 * FillLibraryTree on a test dialog and read its controls back. In an outline, square brackets give
 * the kind and name of the record a line carries, and a line without brackets carries none. The
 * later tests cover refilling, icon ownership, redrawing and overlong names.
 */
#include "present/library_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/reports.h"
#include "support/hand_model.h"
#include "support/library_window.h"
#include "support/tree_outline.h"
#include "discovery/control_icon.h"
#include "typelib/model_lifetime.h"

namespace {

// The builders' lines, recorded without a window.
class LibraryLines : public testing::Test {
 protected:
  // Makes the records that a test's LibraryInfo points to. As a member of the fixture it outlives
  // the locals of the test body.
  HandModel model;
};

// What FillLibraryTree does to the dialog's controls.
class LibraryTree : public testing::Test {
 protected:
  // Reads the outline back from the tree control and not from the builder, so it shows what the
  // user would see.
  std::string Fill(LibraryInfo& info) {
    FillLibraryTree(window.dialog, info);
    return ReadOutline(window.tree);
  }

  LibraryWindow window;
  HandModel model;
};

}  // namespace

// Enum and module members show as name = value, struct and union members as type and name. The
// numbers 5 and 6 given to the union's members thus appear nowhere. A list without members still
// gets its head line, and an alias takes two lines, the second of which carries the record.
TEST_F(LibraryLines, VariableListsAndAliases) {
  LibraryInfo info = model.Library(
      "Shapes", {
                    model.Type(model.VarList(TAG_ENUM, "Colors",
                                             {model.Member("Red", 0), model.Member("Green", 1),
                                              model.Member("Blue", -1)})),
                    model.Type(model.VarList(TAG_RECORD, "Shape",
                                             {model.Member("plain", 0, VT_I4),
                                              model.Member("pointer", 0, VT_PTR, "long * "),
                                              model.Member("point", 0, VT_USERDEFINED, "POINT2 "),
                                              model.Member("unknown", 0, VT_UNKNOWN)})),
                    model.Type(model.VarList(TAG_UNION, "Mixed",
                                             {model.Member("s", 5, VT_I2), model.Member("d", 6, VT_R8)})),
                    model.Type(model.VarList(TAG_MODULE, "Constants",
                                             {model.Member("Big", 2147483647), model.Member("Low", -2),
                                              model.Member("Text", 0, VT_BSTR)})),
                    model.Type(model.VarList(TAG_ENUM, "Empty")),
                    model.Type(model.Alias("Handle", "long ")),
                    model.Type(model.Alias("Grid", "short [0 ...1 ][0 ...2 ]")),
                    model.Type(model.VarList(TAG_RECORD, "Nothing")),
                });
  // A field's line is its type text, one space and the name. Type texts end in a space of their
  // own, so "long " gives "long  plain" with two spaces. The VT_UNKNOWN member has no type text,
  // which leaves one space before its name.
  EXPECT_EQ(BuiltOutline(info), Outline(R"(
typedef Enum Colors [enum Colors]
  Red = 0
  Green = 1
  Blue = -1
typedef struct Shape [struct Shape]
  long  plain
  long *  pointer
  POINT2  point
   unknown
typedef union Mixed [union Mixed]
  short  s
  double  d
Module Constants [module Constants]
  Big = 2147483647
  Low = -2
  Text = 0
typedef Enum Empty [enum Empty]
typedef alias Handle
  long  [alias Handle]
typedef alias Grid
  short [0 ...1 ][0 ...2 ] [alias Grid]
typedef struct Nothing [struct Nothing]
)"));
}

// An interface with neither methods nor a base to show, IEmpty, gets no line at all. An inherited
// one keeps its head and the Inherited Interface line even without methods, as IHollow does, but
// then has no IDispatch line. The enum at the end shows that the level returns to the root.
TEST_F(LibraryLines, InterfacesOfEveryShape) {
  LibraryInfo info = model.Library(
      "Interfaces",
      {
          model.Type(model.Interface("IPlain", {model.Function("Ping"), model.Function("Pong")})),
          model.Type(model.Interface("IEmpty")),
          model.Type(model.Interface("IDerived", {model.Function("BaseOne"), model.Function("BaseTwo")}, true)),
          model.Type(model.Interface("IHollow", {}, true)),
          model.Type(model.VarList(TAG_ENUM, "After", {model.Member("One", 1)})),
      });
  // The head of a plain interface carries no record, while that of an inherited one does.
  EXPECT_EQ(BuiltOutline(info), Outline(R"(
Interface IPlain
  Methods
    Ping [function Ping]
    Pong [function Pong]
Interface IDerived [interface IDerived]
  Inherited Interface
    IDispatch
      BaseOne [function BaseOne]
      BaseTwo [function BaseTwo]
Interface IHollow [interface IHollow]
  Inherited Interface
typedef Enum After [enum After]
  One = 1
)"));
}

// Covers the mixes of dual, inherited and with or without properties. An inherited dispinterface
// is listed twice, first like a plain one and then under Inherited Interface, where Properties
// stands beside IDispatch and not below it. Unlike an empty interface, DBare keeps its head and an
// empty Methods line.
TEST_F(LibraryLines, DispinterfacesOfEveryShape) {
  DispatchInfo* dual = model.Dispatch("DDual", {model.Function("Go")}, {model.Property("Speed")});
  // A dual interface adds "(dual)" to the head and a group of its own after Properties. Its
  // methods are listed as they are, QueryInterface included.
  dual->dualInterface = model.Interface("DDual", {model.Function("QueryInterface"), model.Function("Go")});
  DispatchInfo* dualInherited = model.Dispatch("DDualBase", {model.Function("Invoke")}, {}, true);
  // Stop is in none of the expected lines: for an inherited dispinterface the methods of the dual
  // interface are not listed.
  dualInherited->dualInterface = model.Interface("DDualBase", {model.Function("Stop")});

  LibraryInfo info = model.Library(
      "Dispatches",
      {
          model.Type(model.Dispatch("DPlain", {model.Function("Fire"), model.Function("Halt")},
                                    {model.Property("Count"), model.Property("Name", VT_BSTR)})),
          model.Type(model.Dispatch("DBare")),
          model.Type(model.Dispatch("DNoProps", {model.Function("Only")})),
          model.Type(dual),
          model.Type(model.Dispatch("DInherited", {model.Function("QueryInterface"), model.Function("AddRef")}, {},
                                    true)),
          model.Type(model.Dispatch("DInheritedProps", {model.Function("GetIDsOfNames")},
                                    {model.Property("Shade")}, true)),
          model.Type(dualInherited),
      });
  EXPECT_EQ(BuiltOutline(info), Outline(R"(
DispInterface DPlain [dispatch DPlain]
  Methods
    Fire [function Fire]
    Halt [function Halt]
  Properties
    Count [property Count]
    Name [property Name]
DispInterface DBare [dispatch DBare]
  Methods
DispInterface DNoProps [dispatch DNoProps]
  Methods
    Only [function Only]
DispInterface (dual) DDual [dispatch DDual]
  Methods
    Go [function Go]
  Properties
    Speed [property Speed]
  Interface DDual
    QueryInterface [function QueryInterface]
    Go [function Go]
DispInterface DInherited [dispatch DInherited]
  Methods
    QueryInterface [function QueryInterface]
    AddRef [function AddRef]
DispInterface DInherited [dispatch DInherited]
  Inherited Interface
    IDispatch
      QueryInterface [function QueryInterface]
      AddRef [function AddRef]
DispInterface DInheritedProps [dispatch DInheritedProps]
  Methods
    GetIDsOfNames [function GetIDsOfNames]
  Properties
    Shade [property Shade]
DispInterface DInheritedProps [dispatch DInheritedProps]
  Inherited Interface
    IDispatch
      GetIDsOfNames [function GetIDsOfNames]
    Properties
      Shade [property Shade]
DispInterface (dual) DDualBase [dispatch DDualBase]
  Methods
    Invoke [function Invoke]
DispInterface (dual) DDualBase [dispatch DDualBase]
  Inherited Interface
    IDispatch
      Invoke [function Invoke]
)"));
}

// The rules inside a coclass differ from those at the root. A dispinterface with nothing to show,
// DEmpty, is left out, though DBare above kept its lines; an inherited one appears once and not
// twice. The coclass's own interface keeps its head even when empty, as IHollow shows.
TEST_F(LibraryLines, CoClassesListEveryImplementedTypeThatHasSomethingToShow) {
  DispatchInfo* withDual = model.Dispatch("DWidget", {model.Function("Click")}, {model.Property("Color")});
  // Within a coclass the dual interface becomes a sibling of its dispinterface, headed Inherited
  // Interface, and the dispinterface's own head does not say "(dual)".
  withDual->dualInterface = model.Interface("IWidgetDual", {model.Function("Paint"), model.Function("Erase")});
  LibraryInfo info = model.Library(
      "Widgets",
      {
          model.Type(model.CoClass(
              "Widget", model.Interface("IWidget", {model.Function("Draw")}),
              {
                  withDual,
                  model.Dispatch("DEmpty"),
                  model.Dispatch("DInherited", {model.Function("QueryInterface")}, {model.Property("Shade")}, true),
                  model.Dispatch("DEmptyInherited", {}, {}, true),
                  model.Dispatch("DLast", {model.Function("Close")}),
              })),
          model.Type(model.CoClass("Bare", nullptr)),
          model.Type(model.CoClass("OnlyEmpty", nullptr, {model.Dispatch("DNothing")})),
          model.Type(model.CoClass("Hollow", model.Interface("IHollow"))),
      });
  EXPECT_EQ(BuiltOutline(info), Outline(R"(
CoClass Widget [coclass Widget]
  Interface IWidget
    Draw [function Draw]
  DispInterface DWidget [dispatch DWidget]
    Methods
      Click [function Click]
    Properties
      Color [property Color]
  Inherited Interface IWidgetDual [interface IWidgetDual]
    Methods
      Paint [function Paint]
      Erase [function Erase]
  DispInterface DInherited [dispatch DInherited]
    Inherited Interface
      IDispatch
        QueryInterface [function QueryInterface]
      Properties
        Shade [property Shade]
  DispInterface DEmptyInherited [dispatch DEmptyInherited]
    Inherited Interface
  DispInterface DLast [dispatch DLast]
    Methods
      Close [function Close]
CoClass Bare [coclass Bare]
CoClass OnlyEmpty [coclass OnlyEmpty]
CoClass Hollow [coclass Hollow]
  Interface IHollow
)"));
}

// Valid kinds run from 0 to 7 and TKIND_MAX is 8, so the odd numbers lie on both sides of the
// range. TKIND_COCLASS is valid but comes without its record. First and Second stand between and
// after them to show that the walk goes on past such an entry.
TEST_F(LibraryLines, KindsWithoutABuilderArePassedOver) {
  LibraryInfo info = model.Library("Odd", {
                                              model.OddType(8),
                                              model.Type(model.VarList(TAG_ENUM, "First")),
                                              model.OddType(-1),
                                              model.OddType(TKIND_MAX),
                                              model.OddType(1000),
                                              model.OddType(TKIND_COCLASS),  // kind without its record
                                              model.Type(model.VarList(TAG_MODULE, "Second")),
                                          });
  EXPECT_EQ(BuiltOutline(info), Outline(R"(
typedef Enum First [enum First]
Module Second [module Second]
)"));
}

// An outline names a record just by kind and name, so the Run of DImpl and the Run of IImpl look
// alike in it. Here the pointers themselves are compared.
TEST_F(LibraryLines, LinesCarryTheirOwnRecords) {
  DispatchInfo* inherited = model.Dispatch("DTwice", {model.Function("Invoke")}, {}, true);
  DispatchInfo* implemented = model.Dispatch("DImpl", {model.Function("Run")});
  implemented->dualInterface = model.Interface("IImpl", {model.Function("Run")});
  AliasInfo* alias = model.Alias("Handle", "long ");
  LibraryInfo info = model.Library("Records", {model.Type(inherited), model.Type(alias),
                                               model.Type(model.CoClass("Thing", nullptr, {implemented}))});
  std::vector<TreeLine> lines = BuiltLines(info);

  std::vector<const void*> records;
  for (const TreeLine& line : lines) records.push_back(line.record);
  // Sixteen lines in build order: seven for the inherited dispinterface shown twice, two for the
  // alias, one for the coclass, and three each for DImpl and its dual interface. Each function
  // list has one entry, so its head pointer is that function's record.
  const std::vector<const void*> expected = {
      inherited,          nullptr, inherited->functions,           // head, Methods, Invoke
      inherited,          nullptr, nullptr, inherited->functions,  // head again, Inherited Interface, IDispatch, Invoke
      nullptr,            alias,                                   // typedef alias, aliased type
      info.types->next->next->coclassInfo,                         // CoClass
      implemented,        nullptr, implemented->functions,         // DispInterface, Methods, Run
      implemented->dualInterface, nullptr, implemented->dualInterface->functions,
  };
  EXPECT_EQ(records, expected) << OutlineText(lines);
}

// The tree view shows every built line, with its level and record, in the order built: five
// levels deep, a dispinterface shown twice, a type with nothing to show among the others.
TEST_F(LibraryTree, TheTreeViewShowsExactlyTheBuiltLines) {
  DispatchInfo* dual = model.Dispatch("DDual", {model.Function("Go")}, {model.Property("Speed")});
  dual->dualInterface = model.Interface("DDual", {model.Function("Go")});
  LibraryInfo info = model.Library(
      "Everything",
      {
          model.Type(model.VarList(TAG_ENUM, "Colors", {model.Member("Red", 0), model.Member("Blue", 2)})),
          model.Type(model.Alias("Handle", "long ")),
          model.Type(model.Interface("IEmpty")),
          model.Type(model.Interface("IBase", {model.Function("Ping")})),
          model.Type(dual),
          model.Type(model.Dispatch("DTwice", {model.Function("Invoke")}, {model.Property("Size")}, true)),
          model.Type(model.CoClass("Thing", model.Interface("IBase", {model.Function("Ping")}),
                                   {model.Dispatch("DDeep", {model.Function("Dive")}, {model.Property("Depth")},
                                                   true)})),
          model.Type(model.VarList(TAG_UNION, "Mixed", {model.Member("s", 0, VT_I2)})),
      });
  // The expected lines come from the builder, so this test checks the way into the control and not
  // the wording, which the LibraryLines tests cover.
  const std::vector<TreeLine> built = BuiltLines(info);
  // Keeps the comparison from passing on a model that builds little. By the rules shown above this
  // one gives 37 lines: 3 for Colors, 2 for Handle, none for IEmpty, 3 for IBase, 7 for DDual, 11
  // for DTwice, 9 for Thing and 2 for Mixed.
  ASSERT_GT(built.size(), 30u);
  FillLibraryTree(window.dialog, info);
  EXPECT_EQ(ReadTreeLines(window.tree), built) << ReadOutline(window.tree);
}

TEST_F(LibraryTree, ShowsTheLibraryReportTheIconAndTheHelpButton) {
  LibraryInfo info = model.Library("Widgets", {model.Type(model.VarList(TAG_ENUM, "Colors"))});
  info.docString = model.Text("Widget controls");
  info.helpFile = model.Text("C:\\help\\widgets.hlp");
  // A stock icon of the system, which is shared and need not be destroyed.
  info.icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  // A marker: the fill must leave the lower pane as it was, which is checked after the first fill.
  SetWindowTextA(window.lowerPane, "left alone");

  FillLibraryTree(window.dialog, info);
  EXPECT_EQ(WindowText(window.upperPane),
            std::string("TYPELIBARAY Widgets\r\nCLSID ") + kTestGuidText +
                "\r\nDocumentation = Widget controls\r\nFile = C:\\controls\\Widgets.ocx\r\n"
                "Help File C:\\help\\widgets.hlp\r\nHelp context 0\r\nSyskind = SYS_WIN32\r\n"
                "MajorVerNum = 1\r\nMinorVerNum = 0\r\n");
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window.iconPane, STM_GETICON, 0, 0)), info.icon);
  EXPECT_TRUE(IsWindowEnabled(window.helpButton));
  EXPECT_EQ(WindowText(window.lowerPane), "left alone");

  // A library without an icon must also clear the pane, or the icon of the library before would
  // stay.
  info.icon = nullptr;
  FillLibraryTree(window.dialog, info);
  EXPECT_EQ(SendMessageA(window.iconPane, STM_GETICON, 0, 0), 0);

  struct HelpCase {
    const char* helpFile;
    bool enabled;
  } cases[] = {
      {"<none>", false},          {"C:\\help\\x.hlp", true}, {"", true},   {"C:\\<none>\\x.hlp", false},
      {"<NONE>", true},           {"<none", true},           {"x<none>", false},
  };
  // The same info is filled again with another help file, so the button has to be switched in both
  // directions and not just turned off once.
  for (const HelpCase& c : cases) {
    info.helpFile = model.Text(c.helpFile);
    FillLibraryTree(window.dialog, info);
    EXPECT_EQ(IsWindowEnabled(window.helpButton) != FALSE, c.enabled) << c.helpFile;
  }
}

TEST_F(LibraryTree, RefillShowsOnlyTheNewLibraryAndDropsTheOldIcon) {
  // A model apart from the fixture's, because its arena is handed to info and goes with DropModel,
  // while the second library is built from the fixture's.
  HandModel first;
  LibraryInfo info = first.Library("First", {first.Type(first.VarList(TAG_ENUM, "Old", {first.Member("A", 1)}))});
  info.arena = first.GiveArena();
  // One bit for each pixel: 32 pixels make 4 bytes a row, and there are 32 rows.
  BYTE andMask[32 * 4] = {}, xorMask[32 * 4] = {};
  // Created and not loaded from the system, so this icon can really be destroyed and the test can
  // tell when that happens.
  info.icon = CreateIcon(nullptr, 32, 32, 1, 1, andMask, xorMask);
  // Kept aside because info is overwritten below, while the handle is still needed to ask whether
  // the icon lives.
  HICON oldIcon = info.icon;
  ASSERT_TRUE(oldIcon);
  EXPECT_EQ(Fill(info), "typedef Enum Old [enum Old]\n  A = 1\n");

  // A new load drops the old model; the pane and the tree still show it until the fill.
  DropModel(info);
  ICONINFO iconInfo{};
  // Success proves that DropModel left the icon alone, which the pane still shows. GetIconInfo
  // hands out copies of the bitmaps, and the caller has to delete them.
  ASSERT_TRUE(GetIconInfo(oldIcon, &iconInfo));
  DeleteObject(iconInfo.hbmColor);
  DeleteObject(iconInfo.hbmMask);
  info = model.Library("Second", {model.Type(model.Interface("INew", {model.Function("Ping")}))});
  info.icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  // The counter may already hold icons destroyed earlier, so the check below uses the difference
  // and not the total.
  long destroyedBefore = CountIcons().destroyed;

  EXPECT_EQ(Fill(info), "Interface INew\n  Methods\n    Ping [function Ping]\n");
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window.iconPane, STM_GETICON, 0, 0)), info.icon);
  // One icon more and no other: the fill has destroyed the one it replaced. GetIconInfo then fails
  // on the old handle, which shows that it was this icon.
  EXPECT_EQ(CountIcons().destroyed, destroyedBefore + 1);
  EXPECT_FALSE(GetIconInfo(oldIcon, &iconInfo));
}

namespace {

// Watches what the tree is told while it is filled.
struct TreeWatch {
  // Stands in front of the tree's own window procedure, counts, and passes each message on, so the
  // tree works as usual. A window procedure has no this pointer, hence the static current, which
  // allows one watch at a time.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TreeWatch* watch = current;
    switch (message) {
      case WM_SETREDRAW:
        watch->redraw = wParam != 0;
        watch->redrawChanges.push_back(watch->redraw);
        break;
      // Both forms of the message are counted, so it does not matter whether an item is inserted
      // with ANSI or wide text.
      case TVM_INSERTITEMA:
      case TVM_INSERTITEMW:
        ++watch->insertions;
        if (watch->redraw) ++watch->insertionsWhileDrawing;
        break;
      // Counts messages and not items: a single one with TVI_ROOT empties the whole tree.
      case TVM_DELETEITEM:
        if (watch->redraw) ++watch->deletionsWhileDrawing;
        break;
      case WM_PAINT:
        ++watch->paints;
        break;
    }
    // The old procedure is called through CallWindowProcA because SetWindowLongPtrA may return a
    // handle in place of a plain function address.
    return CallWindowProcA(watch->original, window, message, wParam, lParam);
  }

  // current is set before the procedure is exchanged, since Proc reads it on each message.
  explicit TreeWatch(HWND tree) : tree(tree) {
    current = this;
    original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeWatch::Proc)));
  }
  // The reverse order: the tree gets its own procedure back first, so that Proc is not entered
  // once current is null. The tree must still exist at this point.
  ~TreeWatch() {
    SetWindowLongPtrA(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    current = nullptr;
  }

  static inline TreeWatch* current = nullptr;
  HWND tree;
  WNDPROC original = nullptr;
  // Starts as true, because a window draws until WM_SETREDRAW tells it not to.
  bool redraw = true;
  std::vector<bool> redrawChanges;
  int insertions = 0, insertionsWhileDrawing = 0, deletionsWhileDrawing = 0, paints = 0;
};

// With no rectangle and FALSE for erasing, the call just asks whether an update region is left and
// does not change it.
bool NeedsPaint(HWND window) { return GetUpdateRect(window, nullptr, FALSE) != FALSE; }

}  // namespace

TEST_F(LibraryTree, FillsWithoutRedrawingAndRepaintsOnce) {
  // Hides the fixture's window for this test. It is declared before the watch and so destroyed
  // after it, as the watch's destructor needs the tree.
  LibraryWindow window(true);
  // The first library puts items into the tree, so the fill under watch has something to delete;
  // on an empty tree the count of deletions would show nothing.
  LibraryInfo old = model.Library("Old", {model.Type(model.VarList(TAG_ENUM, "Gone", {model.Member("A", 1)}))});
  FillLibraryTree(window.dialog, old);
  // Waits until the first fill is painted, or its paint would be counted with that of the second.
  ASSERT_TRUE(PumpUntil([&] { return !NeedsPaint(window.tree); }));

  LibraryInfo info = model.Library(
      "Many", {model.Type(model.Dispatch("DMany", {model.Function("One"), model.Function("Two")},
                                         {model.Property("Three")})),
               model.Type(model.VarList(TAG_ENUM, "Values", {model.Member("A", 1), model.Member("B", 2)}))});
  TreeWatch watch(window.tree);
  FillLibraryTree(window.dialog, info);
  // Redrawing goes off once and on once, so the whole fill lies within one pair.
  EXPECT_EQ(watch.redrawChanges, (std::vector<bool>{false, true}));
  // DMany gives six lines (head, Methods, One, Two, Properties, Three) and Values three (head, A,
  // B).
  EXPECT_EQ(watch.insertions, 9);
  EXPECT_EQ(watch.insertionsWhileDrawing, 0);
  EXPECT_EQ(watch.deletionsWhileDrawing, 0);
  // Turning redraw off clears the window's visible style in the default handling, so this checks
  // that it was put back.
  EXPECT_TRUE(IsWindowVisible(window.tree));

  ASSERT_TRUE(PumpUntil([&] { return watch.paints > 0 && !NeedsPaint(window.tree); }));
  // Lets messages that are still waiting through, so that a second paint would be counted too.
  PumpPending();
  EXPECT_EQ(watch.paints, 1);
}

// Sends names of 600 characters through each kind of line that holds a name or a type text, and
// expects the first 511 characters of each.
TEST_F(LibraryLines, LinesFromLongNamesAreCutAtTheLineBuffersEnd) {
  const std::string name(600, 'n'), text(600, 't');
  DispatchInfo* dispatch = model.Dispatch(name, {model.Function(name)}, {model.Property(name)});
  dispatch->dualInterface = model.Interface(name, {model.Function(name)});
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
  // the minus is applied.
  LibraryInfo info = model.Library(
      "Long", {
                  model.Type(model.VarList(TAG_ENUM, name, {model.Member(name, -2147483647 - 1)})),
                  model.Type(model.VarList(TAG_RECORD, name, {model.Member(name, 0, VT_PTR, text.c_str())})),
                  model.Type(model.Alias(name, text)),
                  model.Type(dispatch),
                  model.Type(model.CoClass(name, model.Interface(name, {model.Function(name)}))),
              });

  // The lines as they would be without a cut. "typedef Enum " takes 13 characters, so 498 of the
  // name's 600 remain. In the enum member's line the name alone fills all 511 and the value is
  // lost; in the field's line the type text does the same to the name.
  const std::string full[] = {
      "typedef Enum " + name, name + " = -2147483648",
      "typedef struct " + name, text + " " + name,
      "typedef alias " + name, text,
      "DispInterface (dual) " + name, "Methods", name, "Properties", name, "Interface " + name, name,
      "CoClass " + name, "Interface " + name, name,
  };
  std::vector<TreeLine> lines = BuiltLines(info);
  // Has to stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(lines.size(), std::size(full));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].text.size(), 511u) << i;
    // substr leaves shorter lines such as "Methods" whole, so the same check serves cut and uncut
    // lines.
    EXPECT_EQ(lines[i].text, full[i].substr(0, 511)) << i;
  }
}
