// Which selection changes the dialog acts on: every one the user makes, by mouse or keyboard;
// one the tree makes by itself (TVC_UNKNOWN) only when the new item carries state bits beyond
// TVIS_SELECTED. A tree that gets the focus with nothing selected selects its first visible
// line by itself, which is how a user meets such selections.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "driver/user_input.h"
#include "driver/wait.h"
#include "resources/resource_ids.h"

namespace {

using SelectionRule = DialogTest;

// Clicks the empty part of a tree, below its lines.
bool ClickBelowTheLines(HWND tree) {
  RECT area = {};
  GetClientRect(tree, &area);
  return ClickAt(tree, POINT{area.right / 2, area.bottom - 4});
}

}  // namespace

TEST_F(SelectionRule, TheTreesOwnSelectionOfAPlainControlChangesNothing) {
  RemoteTree& tree = dialog.ControlTree();
  ASSERT_TRUE(ClickBelowTheLines(dialog.Control(ID_CONTROL_TREE)));
  ASSERT_TRUE(WaitFor([&] { return tree.Selection() != nullptr; }));
  HTREEITEM first = tree.Root();
  EXPECT_EQ(tree.Selection(), first);
  EXPECT_EQ(tree.State(first), UINT(TVIS_SELECTED));
  // Had it counted, the first control's library would show (or its failure would).
  EXPECT_EQ(dialog.Caption(), kInitialCaption);
  EXPECT_EQ(dialog.LibraryTree().Count(), 0);
  EXPECT_EQ(dialog.UpperPane(), "");
  EXPECT_FALSE(dialog.ErrorBoxShown());
}

TEST_F(SelectionRule, TheTreesOwnSelectionOfAPlainLineChangesNothing) {
  // The recorder's library is short enough to leave room under its lines.
  ShowLibraryOf(RecorderName(), CLSID_QueryRecorder);
  RemoteTree& library = dialog.LibraryTree();
  ASSERT_EQ(library.Selection(), nullptr);
  ASSERT_TRUE(ClickBelowTheLines(dialog.Control(ID_LIBRARY_TREE)));
  ASSERT_TRUE(WaitFor([&] { return library.Selection() != nullptr; }));
  EXPECT_EQ(library.Selection(), library.Root());
  EXPECT_EQ(library.State(library.Root()), UINT(TVIS_SELECTED));
  EXPECT_EQ(dialog.LowerPane(), "") << "the first line's report would show had it counted";
}

TEST_F(SelectionRule, TheTreesOwnSelectionOfAnExpandedLineCounts) {
  // Expanding the first line by its button gives the tree the focus after the expansion; the
  // tree then selects that line, which is TVIS_EXPANDED and TVIS_EXPANDEDONCE besides.
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  RemoteTree& library = dialog.LibraryTree();
  HTREEITEM first = library.Root();
  ASSERT_EQ(library.Text(first), "typedef Enum GalleryColor");
  ASSERT_EQ(library.Selection(), nullptr);
  ASSERT_TRUE(dialog.ClickButtonOf(library, first));
  ASSERT_TRUE(WaitFor([&] { return library.Selection() == first; }));
  EXPECT_EQ(library.State(first), UINT(TVIS_SELECTED | TVIS_EXPANDED | TVIS_EXPANDEDONCE));
  EXPECT_EQ(dialog.LowerPane().substr(0, 22), "Enum -> GalleryColor\r\n");
}

TEST_F(SelectionRule, AClickCountsEvenOnTheSelectedControlsNeighbour) {
  // After the tree's own selection of the first control, the user's click on the next one
  // (TVC_BYMOUSE, state exactly TVIS_SELECTED) loads it.
  RemoteTree& tree = dialog.ControlTree();
  ASSERT_TRUE(ClickBelowTheLines(dialog.Control(ID_CONTROL_TREE)));
  ASSERT_TRUE(WaitFor([&] { return tree.Selection() == tree.Root(); }));
  ASSERT_EQ(tree.Text(tree.Root()), BrokenName());
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  EXPECT_EQ(tree.State(tree.Selection()), UINT(TVIS_SELECTED));
}
