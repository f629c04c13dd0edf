#include "app/main_dialog.h"

#include <commctrl.h>

#include "app/error_box.h"
#include "app/pane_escape.h"
#include "discovery/control_catalogue.h"
#include "discovery/interface_probe.h"
#include "present/library_tree.h"
#include "present/reports.h"
#include "resources/resource_ids.h"
#include "typelib/loader.h"

// The one loaded library, rewritten by every load. The dialog itself reads only its
// serverFile (the caption) and its helpFile (the help engine).
struct LibraryInfo LibraryInfo;

namespace {

BOOL OnInitDialog(HWND dialog) {
  LeaveEscapeToDialog(GetDlgItem(dialog, ID_UPPER_PANE));
  LeaveEscapeToDialog(GetDlgItem(dialog, ID_LOWER_PANE));
  LibraryInfo = {};
  FillControlTree(GetDlgItem(dialog, ID_CONTROL_TREE));
  PostMessageA(dialog, MSG_LOAD_INTERFACES, 0, 0);
  return TRUE;  // the dialog manager gives the focus to the first tab stop, Quit
}

void OnLoadInterfaces() {
  if (!interfaceList) interfaceList = BuildInterfaceList();
}

// The first expansion of a control probes it; collapsing and the lower tree are ignored.
void OnItemExpanding(HWND dialog, UINT_PTR treeId, const NMTREEVIEWA& notice) {
  if (treeId != ID_CONTROL_TREE || notice.action != TVE_EXPAND) return;
  auto* record = reinterpret_cast<void*>(notice.itemNew.lParam);
  if (!IsCatalogueEntry(record)) return;  // only a control's item can be probed
  ProbeInterfaces(dialog, notice.itemNew.hItem, static_cast<ControlEntry*>(record), interfaceList);
}

// A selection the user makes counts; one the tree makes by itself (when the selected item
// is deleted, say) counts only when the new item carries state bits beyond TVIS_SELECTED.
bool SelectionCounts(const NMTREEVIEWA& notice) {
  UINT state = notice.itemNew.state;
  if (!(state & TVIS_SELECTED)) return false;
  if (state != TVIS_SELECTED) return true;
  return notice.action == TVC_BYMOUSE || notice.action == TVC_BYKEYBOARD;
}

void ShowFailedLoad(HWND dialog, int code) {
  ShowError(code);
  EmptyLibraryTree(dialog);
}

// A control's item loads its library, anew on every selection; a probed interface's item
// shows the interface in the upper pane and nothing else.
void OnControlTreeSelection(HWND dialog, void* record) {
  if (!record) return;  // a placeholder child
  if (!IsCatalogueEntry(record)) {
    ShowProbedInterface(dialog, static_cast<const InterfaceEntry*>(record));
    return;
  }
  int rc = LoadLibraryInfo(&static_cast<const ControlEntry*>(record)->clsid, LibraryInfo);
  if (rc < 0) {
    ShowFailedLoad(dialog, rc);
    return;
  }
  FillLibraryTree(dialog, LibraryInfo);
  SetWindowTextA(dialog, LibraryInfo.serverFile);
}

void OnLibraryTreeSelection(HWND dialog, const DocHeader* record) {
  HWND pane = GetDlgItem(dialog, ID_LOWER_PANE);
  if (!record) {
    SetWindowTextA(pane, "");
    return;
  }
  ShowRecordReport(pane, record);
}

void OnSelectionChanged(HWND dialog, UINT_PTR treeId, const NMTREEVIEWA& notice) {
  if (!SelectionCounts(notice)) return;
  auto* record = reinterpret_cast<void*>(notice.itemNew.lParam);
  if (treeId == ID_CONTROL_TREE) OnControlTreeSelection(dialog, record);
  if (treeId == ID_LIBRARY_TREE) OnLibraryTreeSelection(dialog, static_cast<const DocHeader*>(record));
}

void OnNotify(HWND dialog, UINT_PTR treeId, const NMHDR* header) {
  const auto& notice = *reinterpret_cast<const NMTREEVIEWA*>(header);
  switch (header->code) {
    case TVN_ITEMEXPANDINGA:
      OnItemExpanding(dialog, treeId, notice);
      break;
    case TVN_SELCHANGEDA:
      OnSelectionChanged(dialog, treeId, notice);
      break;
  }
}

// Quit is the default button, so Enter closes the dialog too; IDCANCEL (Escape) is ignored.
void OnCommand(HWND dialog, int id) {
  switch (id) {
    case ID_QUIT:
      PostMessageA(dialog, WM_CLOSE, 0, 0);
      break;
    case ID_HELP_BUTTON:
      WinHelpA(dialog, LibraryInfo.helpFile, HELP_CONTENTS, 0);
      break;
  }
}

void OnClose(HWND dialog) {
  WinHelpA(dialog, LibraryInfo.helpFile, HELP_QUIT, 0);
  EndDialog(dialog, 0);
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case MSG_LOAD_INTERFACES:
      OnLoadInterfaces();
      break;
    case WM_NOTIFY:
      OnNotify(dialog, wParam, reinterpret_cast<const NMHDR*>(lParam));
      break;
    case WM_COMMAND:
      OnCommand(dialog, LOWORD(wParam));
      break;
    case WM_CLOSE:
      OnClose(dialog);
      break;
  }
  return FALSE;
}
