// The console program prints what the real dialog shows. `show --reports`: the upper pane's
// report, then every line of the lower tree with its level and, where selecting the line shows
// a report, that report. `probe`: the children of an expanded control, in their order, each
// as its selection shows it in the upper pane.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "demo_controls.h"
#include "driver/dialog_driver.h"
#include "driver/user_input.h"
#include "driver/wait.h"
#include "support/scratch_class.h"

namespace {

struct ShownLine {
  int level;
  std::string text;
  std::string report;  // empty when the line shows none

  bool operator==(const ShownLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownLine& line) {
  return out << line.level << " \"" << line.text << "\" report of " << line.report.size() << " bytes";
}

struct Shown {
  std::string libraryReport;
  std::vector<ShownLine> lines;
};

// The console program's text: the report up to the empty line, then the tree's lines, each
// followed by the lines of its report ("| " after the line's indentation).
Shown ParseText(const std::string& out) {
  Shown shown;
  std::vector<std::string> lines = CrLfLines(out);
  size_t i = 0;
  for (; i < lines.size() && !lines[i].empty(); ++i) shown.libraryReport += lines[i] + "\r\n";
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t indent = line.find_first_not_of(' ');
    std::string rest = line.substr(indent == std::string::npos ? line.size() : indent);
    if (!shown.lines.empty() && rest.rfind("| ", 0) == 0 &&
        indent == static_cast<size_t>(2 * (shown.lines.back().level - 1))) {
      std::string& report = shown.lines.back().report;
      if (!report.empty()) report += "\r\n";
      report += rest.substr(2);
      continue;
    }
    shown.lines.push_back({static_cast<int>(indent / 2) + 1, rest, {}});
  }
  return shown;
}

// Every item of the tree, depth first, with its level.
void Walk(RemoteTree& tree, HTREEITEM first, int level, std::vector<std::pair<HTREEITEM, int>>& items) {
  for (HTREEITEM item = first; item; item = tree.NextSibling(item)) {
    items.push_back({item, level});
    Walk(tree, tree.FirstChild(item), level + 1, items);
  }
}

constexpr char kUntouched[] = "(the pane before the selection)";

// The dialog's lower tree, every line selected in turn as a user would: the first clicked, the
// rest reached with the down arrow once every branch is open.
std::vector<ShownLine> ReadDialog(DialogUnderTest& dialog) {
  RemoteTree& tree = dialog.LibraryTree();
  std::vector<std::pair<HTREEITEM, int>> items;
  Walk(tree, tree.Root(), 1, items);
  for (const auto& [item, level] : items)
    SendMessageTimeoutA(tree.Window(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item), SMTO_NORMAL, 10000,
                        nullptr);
  HWND pane = dialog.Control(106);
  std::vector<ShownLine> lines;
  for (size_t i = 0; i < items.size(); ++i) {
    SendMessageTimeoutA(pane, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kUntouched), SMTO_NORMAL, 10000, nullptr);
    HTREEITEM item = items[i].first;
    bool selected = i == 0 ? dialog.ClickItem(tree, item)
                           : PressKey(tree.Window(), VK_DOWN) && WaitFor([&] { return tree.Selection() == item; });
    EXPECT_TRUE(selected) << "line " << i << ": " << tree.Text(item);
    if (!selected) break;
    std::string report = dialog.LowerPane();
    // A line without a record empties the pane; one whose record has no report leaves it.
    if (report == kUntouched) report.clear();
    // Printed line by line, a report doesn't tell whether its last line ended with a break.
    if (report.size() >= 2 && report.compare(report.size() - 2, 2, "\r\n") == 0) report.resize(report.size() - 2);
    lines.push_back({items[i].second, tree.Text(item), report});
  }
  return lines;
}

}  // namespace

TEST(DialogParity, ShowPrintsTheDialogsLinesAndReports) {
  struct Library {
    std::wstring name;
    CLSID clsid;
  };
  ScratchClass fixtures[3];
  const wchar_t* files[] = {L"functions.dll", L"variables.dll", L"typetexts.dll"};
  std::vector<Library> libraries = {{L"Demo Gallery Control", CLSID_GalleryControl}};
  for (int i = 0; i < 3; ++i) {
    fixtures[i].RegisterServer(Fixture(files[i]));
    std::wstring name = std::wstring(L"Parity Fixture ") + files[i];
    fixtures[i].RegisterAsControl(name);
    libraries.push_back({name, fixtures[i].Clsid()});
  }

  DialogUnderTest dialog;
  ASSERT_TRUE(dialog.Start()) << dialog.StartFailure();
  for (const Library& library : libraries) {
    SCOPED_TRACE(WideToUtf8(library.name));
    ConsoleRun run = Cli({L"show", Braced(library.clsid), L"--reports"});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const Shown printed = ParseText(run.out);

    std::string name(library.name.begin(), library.name.end());
    HTREEITEM control = dialog.ControlItem(name);
    ASSERT_TRUE(control);
    ASSERT_TRUE(dialog.ClickItem(dialog.ControlTree(), control));
    const std::string clsidLine = "\r\nCLSID " + WideToUtf8(Braced(library.clsid)) + "\r\n";
    ASSERT_TRUE(WaitFor([&] { return dialog.UpperPane().find(clsidLine) != std::string::npos; }));

    EXPECT_EQ(printed.libraryReport, dialog.UpperPane());
    const std::vector<ShownLine> shown = ReadDialog(dialog);
    ASSERT_GT(shown.size(), 10u);
    EXPECT_EQ(printed.lines, shown);
  }
  EXPECT_EQ(dialog.Close(), 0);
}

TEST(DialogParity, ProbeListsTheDialogsChildrenInTheirOrder) {
  DialogUnderTest dialog;
  ASSERT_TRUE(dialog.Start()) << dialog.StartFailure();
  for (const DemoControl& control : {kDemoControls[0], kDemoControls[3]}) {  // the gallery, the recorder
    SCOPED_TRACE(WideToUtf8(control.name));
    ConsoleRun run = Cli({L"probe", Braced(*control.clsid)});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const std::vector<std::string> printed = CrLfLines(run.out);

    RemoteTree& tree = dialog.ControlTree();
    char name[512] = {};
    WideCharToMultiByte(CP_ACP, 0, control.name, -1, name, sizeof name, nullptr, nullptr);
    HTREEITEM item = dialog.ControlItem(name);
    ASSERT_TRUE(item);
    ASSERT_TRUE(dialog.ClickButtonOf(tree, item));
    ASSERT_TRUE(WaitFor([&] {
      std::vector<HTREEITEM> children = tree.Children(item);
      return !children.empty() && !tree.Text(children[0]).empty();
    }));
    std::vector<std::string> shown;
    for (HTREEITEM child : tree.Children(item)) {
      ASSERT_TRUE(dialog.ClickItem(tree, child));
      const std::string prefix = tree.Text(child) + " {";
      ASSERT_TRUE(WaitFor([&] { return dialog.UpperPane().rfind(prefix, 0) == 0; })) << prefix;
      shown.push_back(dialog.UpperPane());
    }
    ASSERT_EQ(printed.size(), shown.size());
    // Names in the tree's order; where names are equal the tree keeps no particular order.
    std::vector<std::string> printedNames, shownNames;
    for (size_t i = 0; i < shown.size(); ++i) {
      printedNames.push_back(printed[i].substr(0, printed[i].size() - 39));
      shownNames.push_back(shown[i].substr(0, shown[i].size() - 39));
    }
    EXPECT_EQ(printedNames, shownNames);
    std::vector<std::string> sortedPrinted = printed, sortedShown = shown;
    std::sort(sortedPrinted.begin(), sortedPrinted.end());
    std::sort(sortedShown.begin(), sortedShown.end());
    EXPECT_EQ(sortedPrinted, sortedShown);
  }
  EXPECT_EQ(dialog.Close(), 0);
}
