/*
 * Shows a library in the dialog's panes, or clears them. In both cases the tree's lines are
 * deleted before the dropped models are released, because old lines may still point into them.
 */
#include "present/library_tree.h"

#include <commctrl.h>

#include <cstring>

#include "present/library_lines.h"
#include "present/reports.h"
#include "present/tree_items.h"
#include "resources/resource_ids.h"
#include "typelib/model_lifetime.h"

namespace {

void EnableHelp(HWND dialog, const char* helpFile) {
  bool hasHelp = helpFile && !std::strstr(helpFile, "<none>");
  EnableWindow(GetDlgItem(dialog, ID_HELP_BUTTON), hasHelp);
}

void DeleteEveryLine(HWND tree) { SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); }

// No item points into a dropped model any more; the icon the pane shows stays.
void ReleaseWhatIsNoLongerShown(HWND dialog) {
  HWND iconPane = GetDlgItem(dialog, ID_ICON_STATIC);
  ReleaseDroppedModels(reinterpret_cast<HICON>(SendMessageA(iconPane, STM_GETICON, 0, 0)));
}

}  // namespace

void FillLibraryTree(HWND dialog, LibraryInfo& info) {
  // Must come before the release below, which asks the pane for its icon in order to keep that
  // one.
  SendMessageA(GetDlgItem(dialog, ID_ICON_STATIC), STM_SETICON, reinterpret_cast<WPARAM>(info.icon), 0);

  // A tree that redraws on every insertion takes seconds for a large library.
  HWND tree = GetDlgItem(dialog, ID_LIBRARY_TREE);
  SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
  DeleteEveryLine(tree);
  ReleaseWhatIsNoLongerShown(dialog);

  SetWindowTextA(GetDlgItem(dialog, ID_UPPER_PANE), LibraryReport(info));
  EnableHelp(dialog, info.helpFile);

  TreeViewSink sink(tree);
  BuildLibraryLines(info, sink);

  // Nothing was painted while redrawing was off, so the whole tree is invalidated once it is on
  // again.
  SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(tree, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void EmptyLibraryTree(HWND dialog) {
  DeleteEveryLine(GetDlgItem(dialog, ID_LIBRARY_TREE));
  ReleaseWhatIsNoLongerShown(dialog);
  SetWindowTextA(GetDlgItem(dialog, ID_UPPER_PANE), "");
}
