/*
 * Subclasses a pane so that its answer to WM_GETDLGCODE no longer claims Escape.
 */
#include "app/pane_escape.h"

#include <commctrl.h>

namespace {

constexpr UINT_PTR kPaneSubclass = 1;

LRESULT CALLBACK PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  LRESULT code = DefSubclassProc(pane, message, wParam, lParam);
  if (message == WM_GETDLGCODE && wParam == VK_ESCAPE) {
    const auto* asked = reinterpret_cast<const MSG*>(lParam);
    // Only the all-keys bit is cleared, so the edit's claims on arrows and characters stay.
    if (asked && (asked->message == WM_KEYDOWN || asked->message == WM_CHAR)) code &= ~DLGC_WANTALLKEYS;
  }
  return code;
}

}  // namespace

void LeaveEscapeToDialog(HWND pane) { SetWindowSubclass(pane, PaneProc, kPaneSubclass, 0); }
