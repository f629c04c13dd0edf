// Expanding a control probes an instance of it once; a probed interface's line shows the
// interface in the upper pane and nothing else.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "driver/user_input.h"
#include "driver/wait.h"
#include "resources/resource_ids.h"

namespace {

// What the user sees beside the upper pane.
struct RestOfDialog {
  std::string caption;
  std::vector<std::string> lowerTree;
  std::string lowerPane;
  HICON icon;
  bool help;
  bool operator==(const RestOfDialog&) const = default;
};

RestOfDialog RestOf(DialogUnderTest& dialog) {
  return {dialog.Caption(), dialog.LibraryTree().Outline(), dialog.LowerPane(), dialog.Icon(), dialog.HelpEnabled()};
}

std::vector<std::string> Texts(RemoteTree& tree, const std::vector<HTREEITEM>& items) {
  std::vector<std::string> texts;
  for (HTREEITEM item : items) texts.push_back(tree.Text(item));
  return texts;
}

// The interfaces the gallery's instance answers to that the registry names, sorted by name.
const std::vector<std::string> kGalleryInterfaces = {
    "DGalleryInfo", "IDispatch", "IGalleryCanvas", "IGalleryCanvasEx", "IGalleryShapes", "IProvideClassInfo", "IUnknown",
};

class Probing : public DialogTest {
 protected:
  // Expands a control by its button and waits until the placeholder has gone.
  std::vector<HTREEITEM> Expand(HTREEITEM control) {
    RemoteTree& tree = dialog.ControlTree();
    HTREEITEM placeholder = tree.FirstChild(control);
    EXPECT_TRUE(dialog.ClickButtonOf(tree, control));
    EXPECT_TRUE(WaitFor([&] { return tree.FirstChild(control) != placeholder; }));
    return tree.Children(control);
  }
};

}  // namespace

TEST_F(Probing, ExpandingAControlProbesItOnce) {
  ShowLibraryOf(RecorderName(), CLSID_QueryRecorder);
  RemoteTree& tree = dialog.ControlTree();
  HTREEITEM gallery = dialog.ControlItem(GalleryName());
  std::vector<HTREEITEM> children = Expand(gallery);
  EXPECT_EQ(Texts(tree, children), kGalleryInterfaces);
  EXPECT_TRUE(tree.State(gallery) & TVIS_EXPANDED);
  EXPECT_EQ(tree.Selection(), dialog.ControlItem(RecorderName())) << "expanding selects nothing";
  EXPECT_EQ(dialog.Caption(), ServerFileOf(CLSID_QueryRecorder));

  // Collapsing probes nothing; expanding again finds the same children, neither added nor sorted anew.
  ASSERT_TRUE(dialog.ClickButtonOf(tree, gallery));
  ASSERT_TRUE(WaitFor([&] { return !(tree.State(gallery) & TVIS_EXPANDED); }));
  EXPECT_EQ(tree.Children(gallery), children);
  ASSERT_TRUE(dialog.ClickButtonOf(tree, gallery));
  ASSERT_TRUE(WaitFor([&] { return (tree.State(gallery) & TVIS_EXPANDED) != 0; }));
  EXPECT_EQ(tree.Children(gallery), children);
  EXPECT_EQ(Texts(tree, tree.Children(gallery)), kGalleryInterfaces);
}

TEST_F(Probing, AControlThatCantBeCreatedLosesItsPlaceholder) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  RemoteTree& tree = dialog.ControlTree();
  HTREEITEM broken = dialog.ControlItem(BrokenName());
  EXPECT_TRUE(Expand(broken).empty());
  // The keyboard's expansion asks again and still finds nothing to add.
  ASSERT_TRUE(dialog.ClickItem(tree, broken));
  ASSERT_TRUE(WaitFor([&] { return dialog.Caption() == ServerFileOf(CLSID_BrokenDemo); }));
  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_RIGHT));
  // Down, pressed after Right, moves on to "DEMO Gallery", whose failed load shows a box.
  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_DOWN));
  ASSERT_EQ(tree.Text(tree.NextSibling(broken)), PlainName());
  ASSERT_TRUE(dialog.ReadAndCloseErrorBox(kGenerousWait).found);
  EXPECT_TRUE(tree.Children(broken).empty());
}

TEST_F(Probing, SelectingAProbedInterfaceChangesOnlyTheUpperPane) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  RemoteTree& library = dialog.LibraryTree();
  ASSERT_TRUE(dialog.ClickItem(library, library.FindAnywhere("AddShape")));
  ASSERT_TRUE(WaitFor([&] { return !dialog.LowerPane().empty(); }));
  RemoteTree& tree = dialog.ControlTree();
  std::vector<HTREEITEM> children = Expand(dialog.ControlItem(GalleryName()));
  RestOfDialog before = RestOf(dialog);

  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"IGalleryShapes", "IGalleryShapes " + GuidText(IID_IGalleryShapes)},
      {"IUnknown", "IUnknown {00000000-0000-0000-C000-000000000046}"},
      {"DGalleryInfo", "DGalleryInfo " + GuidText(DIID_DGalleryInfo)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HTREEITEM item = tree.FindChild(dialog.ControlItem(GalleryName()), c.name);
    ASSERT_TRUE(dialog.ClickItem(tree, item));
    ASSERT_TRUE(WaitFor([&] { return dialog.UpperPane() == c.line; })) << dialog.UpperPane();
    EXPECT_TRUE(RestOf(dialog) == before) << "the library, the lower tree and the caption stay";
  }
}

TEST_F(Probing, ProbedInterfacesAreReachedByArrowKeys) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  RemoteTree& tree = dialog.ControlTree();
  HTREEITEM gallery = dialog.ControlItem(GalleryName());
  ASSERT_EQ(tree.Selection(), gallery);
  RestOfDialog before = RestOf(dialog);
  // Right expands the selected control (and probes it); Down moves to its first interface.
  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_RIGHT));
  ASSERT_TRUE(WaitFor([&] { return (tree.State(gallery) & TVIS_EXPANDED) && !tree.Text(tree.FirstChild(gallery)).empty(); }));
  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_DOWN));
  HTREEITEM first = tree.FirstChild(gallery);
  ASSERT_TRUE(WaitFor([&] { return tree.Selection() == first; }));
  ASSERT_TRUE(WaitFor([&] { return dialog.UpperPane() == "DGalleryInfo " + GuidText(DIID_DGalleryInfo); }))
      << dialog.UpperPane();
  EXPECT_TRUE(RestOf(dialog) == before);
}
