// Selecting a control in the upper tree loads its library into the lower tree, the panes, the
// icon pane, the help button and the caption; a failed load says so in one error box.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "driver/user_input.h"
#include "driver/wait.h"
#include "driver/windows_of.h"
#include "resources/resource_ids.h"

namespace {

// The lower tree's top level for the gallery: one line per type, in the library's order.
const std::vector<std::string> kGalleryTypes = {
    "typedef Enum GalleryColor",
    "typedef Enum ShapeKind",
    "typedef struct GalleryPoint",
    "typedef struct GalleryRect",
    "typedef union GalleryValue",
    "typedef alias GalleryHandle",
    "typedef alias GalleryOrigin",
    "Module GalleryFunctions",
    "Interface IGalleryCanvas",
    "Interface IGalleryCanvasEx",
    "DispInterface (dual) IGalleryShapes",
    "DispInterface DGalleryInfo",
    "DispInterface DGalleryEvents",
    "DispInterface DGalleryShapesView",
    "CoClass GalleryControl",
    "CoClass GalleryPalette",
};

// A null parent asks for the tree's top level.
std::vector<std::string> TopLevel(RemoteTree& tree) {
  std::vector<std::string> lines;
  for (HTREEITEM item : tree.Children(nullptr)) lines.push_back(tree.Text(item));
  return lines;
}

// The lines under an item, indented as in RemoteTree::Outline.
std::vector<std::string> Branch(RemoteTree& tree, const std::string& head) {
  // Finds the first line equal to head and collects the lines after it until one without
  // indentation. This works for top-level heads: below an indented one, its own siblings start
  // with two spaces as well and would be collected too. The collected lines keep their
  // indentation, and an unknown head gives an empty branch.
  std::vector<std::string> outline = tree.Outline();
  std::vector<std::string> branch;
  for (size_t i = 0; i < outline.size(); ++i) {
    if (outline[i] != head) continue;
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // line begins with two spaces.
    for (size_t j = i + 1; j < outline.size() && outline[j].rfind("  ", 0) == 0; ++j) branch.push_back(outline[j]);
    break;
  }
  return branch;
}

std::vector<std::string> Texts(RemoteTree& tree, const std::vector<HTREEITEM>& items) {
  std::vector<std::string> texts;
  for (HTREEITEM item : items) texts.push_back(tree.Text(item));
  return texts;
}

// A text without a line break comes back whole, because find then gives npos.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

using LibrarySelection = DialogTest;

}  // namespace

TEST_F(LibrarySelection, ClickingADemoControlShowsItsLibrary) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  std::string server = ServerFileOf(CLSID_GalleryControl);
  EXPECT_EQ(server, Narrow(kDemoFolder) + "demo_gallery.dll") << "where the prefix's setup installed it";

  EXPECT_EQ(dialog.Caption(), server);
  std::string report = dialog.UpperPane();
  EXPECT_EQ(FirstLine(report), "TYPELIBARAY DemoGalleryLib");
  // The line breaks on both sides make the match a whole line, not a piece of a longer one.
  EXPECT_NE(report.find("\r\nDocumentation = Demo Gallery Library: every kind of type in one library\r\n"),
            std::string::npos) << report;
  EXPECT_NE(report.find("\r\nFile = " + server + "\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nHelp File demogallery.hlp\r\n"), std::string::npos) << report;

  RemoteTree& library = dialog.LibraryTree();
  EXPECT_EQ(TopLevel(library), kGalleryTypes);
  EXPECT_EQ(Branch(library, "typedef Enum GalleryColor"),
            (std::vector<std::string>{"  GalleryRed = 0", "  GalleryGreen = 1", "  GalleryBlue = 2",
                                      "  GalleryTransparent = -1"}));
  // Each level adds two spaces, so the members stand four deep under their Methods or Properties
  // heading.
  EXPECT_EQ(Branch(library, "DispInterface DGalleryInfo"),
            (std::vector<std::string>{"  Methods", "    Refresh", "    Lookup", "  Properties", "    Title",
                                      "    Width", "    Ready"}));
  EXPECT_TRUE(dialog.HelpEnabled()) << "the library names a help file";
  EXPECT_NE(dialog.Icon(), nullptr) << "the server file's icon";
  EXPECT_EQ(dialog.LowerPane(), "") << "nothing selected below yet";
}

TEST_F(LibrarySelection, EachSelectionLoadsTheLibraryAnew) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  HICON firstIcon = dialog.Icon();
  std::vector<std::string> firstOutline = dialog.LibraryTree().Outline();
  RemoteTree& library = dialog.LibraryTree();
  ASSERT_TRUE(dialog.ClickItem(library, library.FindAnywhere("AddShape")));
  std::string methodReport = dialog.LowerPane();
  // The lower pane must hold some text here, or finding it unchanged after the next load would
  // prove nothing.
  ASSERT_NE(methodReport, "");

  ShowLibraryOf(BrokenName(), CLSID_BrokenDemo);
  // Refilling the lower tree takes its selection away; the lower pane keeps its text.
  EXPECT_EQ(dialog.LowerPane(), methodReport);
  EXPECT_EQ(FirstLine(dialog.UpperPane()), "TYPELIBARAY BrokenDemoLib");
  EXPECT_EQ(TopLevel(dialog.LibraryTree()),
            (std::vector<std::string>{"DispInterface (dual) IBrokenDemo", "CoClass BrokenDemo"}));
  EXPECT_FALSE(dialog.HelpEnabled()) << "no help file";
  EXPECT_EQ(dialog.Icon(), nullptr) << "a server file without an icon empties the icon pane";

  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  EXPECT_EQ(dialog.LibraryTree().Outline(), firstOutline);
  EXPECT_TRUE(dialog.HelpEnabled());
  HICON secondIcon = dialog.Icon();
  EXPECT_NE(secondIcon, nullptr);
  // The handles are compared, not the pictures: the same file is shown both times, so an equal
  // handle would mean the first icon was kept.
  EXPECT_NE(secondIcon, firstIcon) << "the icon is taken from the server file again";
}

TEST_F(LibrarySelection, ArrowKeysMoveTheSelectionAndLoadEachControl) {
  // The catalogue's order puts the underscore first, then the shorter of the two names that
  // differ only in case and length, and the byte 0xE9 after every ASCII letter.
  RemoteTree& tree = dialog.ControlTree();
  // The click puts the selection on the first item and the keyboard focus into the tree, where the
  // arrow keys need it. From there the keys walk to top[1], top[2] and top[3], then back to
  // top[2].
  ShowLibraryOf(BrokenName(), CLSID_BrokenDemo);
  std::vector<HTREEITEM> top = tree.Children(nullptr);
  // The iterator arithmetic below needs four items. More may follow, as other controls can be
  // registered, so just the first four are compared.
  ASSERT_GE(top.size(), 4u);
  ASSERT_EQ(Texts(tree, {top.begin(), top.begin() + 4}),
            (std::vector<std::string>{BrokenName(), PlainName(), GalleryName(), RecorderName()}));

  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_DOWN));
  ErrorBoxSeen box = dialog.ReadAndCloseErrorBox(kGenerousWait);
  EXPECT_TRUE(box.found) << "DEMO Gallery has no library";
  EXPECT_EQ(box.text, "Could not load library");
  EXPECT_EQ(tree.Selection(), top[1]);
  ASSERT_TRUE(WaitFor([&] { return dialog.LibraryTree().Count() == 0 && dialog.UpperPane().empty(); }));
  // A failed load leaves the caption alone, so it still names the first control's file.
  // ShowLibraryOf would wait in vain for this control; the error box is the sign that its load has
  // ended.
  EXPECT_EQ(dialog.Caption(), ServerFileOf(CLSID_BrokenDemo));

  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_DOWN));
  // Until this load succeeds the caption names another file, so the wait cannot end on the state
  // before the key.
  ASSERT_TRUE(WaitFor([&] { return dialog.Caption() == ServerFileOf(CLSID_GalleryControl); }));
  EXPECT_EQ(tree.Selection(), top[2]);
  EXPECT_EQ(TopLevel(dialog.LibraryTree()), kGalleryTypes);

  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_DOWN));
  ASSERT_TRUE(WaitFor([&] { return dialog.Caption() == ServerFileOf(CLSID_QueryRecorder); }));
  EXPECT_EQ(tree.Selection(), top[3]);
  EXPECT_EQ(FirstLine(dialog.UpperPane()), "TYPELIBARAY QueryRecorderLib");

  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_UP));
  ASSERT_TRUE(WaitFor([&] { return dialog.Caption() == ServerFileOf(CLSID_GalleryControl); }));
  EXPECT_EQ(tree.Selection(), top[2]);
}

TEST_F(LibrarySelection, FailedLoadShowsOneErrorBoxAndEmptiesTreeAndReport) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  RemoteTree& library = dialog.LibraryTree();
  HTREEITEM function = library.FindAnywhere("AddShape");
  ASSERT_TRUE(function);
  ASSERT_TRUE(dialog.ClickItem(library, function));
  ASSERT_TRUE(WaitFor([&] { return !dialog.LowerPane().empty(); }));
  // The report, the icon and the caption are recorded while the gallery is shown, to be compared
  // after the failed load, which must leave all three as they are.
  std::string lowerReport = dialog.LowerPane();
  HICON icon = dialog.Icon();
  std::string caption = dialog.Caption();

  // "DEMO Gallery" has no library; its CLSID's first 32 bits are 12, which marks no probed
  // interface here: it is a control like the others.
  HTREEITEM plain = dialog.ControlItem(PlainName());
  ASSERT_TRUE(dialog.ClickItem(dialog.ControlTree(), plain));
  HWND box = nullptr;
  // The box is looked up while it is still open, because its owner and the disabled dialog can be
  // seen only until it closes. The assignment inside the condition keeps the handle for the checks
  // that follow.
  ASSERT_TRUE(WaitFor([&] { return (box = FindWindowOf(dialog.Program().Id(), "#32770", "Application Error")); }));
  EXPECT_EQ(GetWindow(box, GW_OWNER), dialog.Dialog()) << "the box belongs to the dialog";
  EXPECT_FALSE(IsWindowEnabled(dialog.Dialog())) << "the box is modal";
  ErrorBoxSeen seen = dialog.ReadAndCloseErrorBox(kGenerousWait);
  EXPECT_EQ(seen.caption, "Application Error");
  EXPECT_EQ(seen.text, "Could not load library");
  EXPECT_EQ(seen.buttons, 1);

  // The program works in its own process, so its state is polled until both the tree and the
  // report are empty, not read once right after the box closes.
  ASSERT_TRUE(WaitFor([&] { return library.Count() == 0 && dialog.UpperPane().empty(); }));
  EXPECT_FALSE(dialog.ErrorBoxShown()) << "one box only";
  EXPECT_TRUE(IsWindowEnabled(dialog.Dialog()));
  EXPECT_EQ(dialog.Caption(), caption) << "the caption stays on the last library shown";
  EXPECT_EQ(dialog.Icon(), icon) << "the icon pane keeps its icon";
  EXPECT_TRUE(dialog.HelpEnabled()) << "the help button keeps its state";
  // Emptying the lower tree took its selected line away, which the tree reports as a selection
  // of nothing (no TVIS_SELECTED): that changes nothing either.
  EXPECT_EQ(dialog.LowerPane(), lowerReport) << "the lower pane keeps its report";

  // The next load works as before.
  ShowLibraryOf(RecorderName(), CLSID_QueryRecorder);
  EXPECT_EQ(FirstLine(dialog.UpperPane()), "TYPELIBARAY QueryRecorderLib");
  EXPECT_GT(library.Count(), 0);
}

// Nothing was loaded before this failure, so what a failed load leaves untouched is the starting
// state: the initial caption, no icon and a disabled help button. After an earlier success the
// same rule keeps that library's values.
TEST_F(LibrarySelection, FailedFirstLoadLeavesTheInitialCaption) {
  ASSERT_TRUE(dialog.ClickItem(dialog.ControlTree(), dialog.ControlItem(PlainName())));
  ErrorBoxSeen seen = dialog.ReadAndCloseErrorBox(kGenerousWait);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.text, "Could not load library");
  // The dialog is enabled again once its modal box has gone; both are awaited before the state is
  // read.
  ASSERT_TRUE(WaitFor([&] { return !dialog.ErrorBoxShown() && IsWindowEnabled(dialog.Dialog()); }));
  EXPECT_EQ(dialog.Caption(), kInitialCaption);
  EXPECT_EQ(dialog.LibraryTree().Count(), 0);
  EXPECT_EQ(dialog.UpperPane(), "");
  EXPECT_FALSE(dialog.HelpEnabled());
  EXPECT_EQ(dialog.Icon(), nullptr);
}

TEST_F(LibrarySelection, LowerTreeLinesShowTheirRecordsReports) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  RemoteTree& library = dialog.LibraryTree();
  // What a click does to the lower pane: it shows a text containing part, becomes empty, or keeps
  // the text it had.
  enum Pane { kShows, kEmptied, kKept };
  struct Case {
    const char* line;
    Pane pane;
    const char* part;  // of the lower pane's text, for kShows
  } cases[] = {
      {"typedef Enum GalleryColor", kShows, "Enum -> GalleryColor\r\n"},
      {"AddShape", kShows, "Name -> AddShape\r\n"},
      {"GalleryRed = 0", kEmptied, nullptr},  // a member carries no record
      {"Title", kShows, " Title()\r\n"},    // a property of DGalleryInfo
      {"typedef struct GalleryPoint", kKept, nullptr},  // structures have no report
      {"Methods", kEmptied, nullptr},
  };
  // The order of the cases matters, as each starts from the pane the one before left. AddShape
  // fills it so that GalleryRed can be seen to empty it; Title fills it again so that GalleryPoint
  // has a text to keep, and that same text is still there for Methods to clear.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Read before the click, since a kept pane can be judged only against its earlier text.
    std::string before = dialog.LowerPane();
    HTREEITEM item = library.FindAnywhere(c.line);
    ASSERT_TRUE(item);
    ASSERT_TRUE(dialog.ClickItem(library, item));
    // The selection is handled before the tree answers another process again.
    std::string shown = dialog.LowerPane();
    switch (c.pane) {
      case kShows:
        // part is null in the other cases, and searching for a null pointer is undefined, so it is
        // used in this branch alone.
        EXPECT_NE(shown.find(c.part), std::string::npos) << shown;
        break;
      case kEmptied:
        EXPECT_EQ(shown, "");
        break;
      case kKept:
        EXPECT_EQ(shown, before);
        break;
    }
    // The caption changes with each library loaded from the upper tree, so an unchanged one shows
    // that the click stayed within the current library.
    EXPECT_EQ(dialog.Caption(), ServerFileOf(CLSID_GalleryControl)) << "the lower tree loads nothing";
  }
}
