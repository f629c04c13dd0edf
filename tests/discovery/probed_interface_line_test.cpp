// The line that a selected probed interface puts into the real upper pane.
#include <gtest/gtest.h>

#include <string>

#include "demo_controls.h"
#include "discovery/control_catalogue.h"
#include "discovery/interface_probe.h"
#include "support/upper_pane_window.h"

namespace {

// The pane starts with two lines of other text, so the exact comparison shows that the probed line
// replaces what was there rather than being appended. The second call, on the same window, proves
// the same against a line this function wrote itself.
TEST(ShowProbedInterface, ReplacesThePaneWithNameAndBracedIdentifier) {
  UpperPaneWindow window;
  SetWindowTextA(window.Pane(), "Library: DemoGalleryLib\r\nVersion: 1.0\r\n");
  // A zeroed entry closes the list. Both entries below link to it, so it has to outlive the two
  // calls.
  InterfaceEntry terminator = {};
  InterfaceEntry shapes = {12, IID_IGalleryShapes, const_cast<char*>("IGalleryShapes"), &terminator};
  ShowProbedInterface(window.Window(), &shapes);
  EXPECT_EQ(window.PaneText(), "IGalleryShapes {8E82CF95-EB27-42C4-A3E0-0B1D31C34A09}");

  InterfaceEntry unknown = {12, IID_IUnknown, const_cast<char*>("IUnknown"), &terminator};
  ShowProbedInterface(window.Window(), &unknown);
  EXPECT_EQ(window.PaneText(), "IUnknown {00000000-0000-0000-C000-000000000046}");
}

TEST(ShowProbedInterface, ShowsEachProbedChildOfAControl) {
  UpperPaneWindow window;
  FillControlTree(window.Tree());
  const InterfaceEntry* list = BuildInterfaceList();
  for (HTREEITEM item : ChildItems(window.Tree(), TVI_ROOT)) {
    auto* entry = reinterpret_cast<ControlEntry*>(ItemData(window.Tree(), item));
    // Other controls are passed over. The gallery control ends the test with the return below, so
    // leaving the loop means that it was not found.
    if (!IsEqualCLSID(entry->clsid, CLSID_GalleryControl)) continue;
    ProbeInterfaces(window.Window(), item, entry, list);
    std::vector<HTREEITEM> children = ChildItems(window.Tree(), item);
    ASSERT_FALSE(children.empty());
    for (HTREEITEM child : children) {
      auto* probed = reinterpret_cast<const InterfaceEntry*>(ItemData(window.Tree(), child));
      ShowProbedInterface(window.Window(), probed);
      wchar_t iid[40] = {};
      StringFromGUID2(probed->iid, iid, 40);
      std::string expected = ItemText(window.Tree(), child) + " ";
      // Narrowing character by character loses nothing, because a formatted GUID holds ASCII
      // characters alone.
      for (const wchar_t* c = iid; *c; ++c) expected += static_cast<char>(*c);
      EXPECT_EQ(window.PaneText(), expected);
      // The 39 is one space plus the 38 characters of a braced GUID. For "IGalleryShapes", 14
      // letters, the line has 53 characters.
      EXPECT_EQ(expected.size(), std::string(probed->name).size() + 39);
    }
    EXPECT_EQ(ChildItems(window.Tree(), item), children) << "showing a line changed the tree";
    return;
  }
  FAIL() << "the gallery control is not in the catalogue";
}

// The full line would be 600 + 39 = 639 characters, of which 511 remain, so the cut falls within
// the name and the identifier is lost entirely.
TEST(ShowProbedInterface, CutsALineTooLongForItsBuffer) {
  UpperPaneWindow window;
  std::string name(600, 'n');
  InterfaceEntry terminator = {};
  InterfaceEntry longName = {12, IID_IUnknown, name.data(), &terminator};
  ShowProbedInterface(window.Window(), &longName);
  EXPECT_EQ(window.PaneText(), std::string(511, 'n'));

  // This is the exact limit: 472 + 1 + 38 = 511 characters, shown whole. One more letter in the
  // name would cost the closing brace.
  std::string fits(472, 'f');
  InterfaceEntry justFits = {12, IID_IUnknown, fits.data(), &terminator};
  ShowProbedInterface(window.Window(), &justFits);
  EXPECT_EQ(window.PaneText(), fits + " {00000000-0000-0000-C000-000000000046}");
}

}  // namespace
