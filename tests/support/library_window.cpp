/*
 * Builds a hidden or shown top-level window holding real edit, static, button and tree controls,
 * and reads text back from windows. The constructor makes the parent first, since each child needs
 * its handle, and both constructor and destructor drain the thread's message queue before they
 * return. PumpUntil repeats that draining while it waits for a condition.
 */
#include "support/library_window.h"

#include <commctrl.h>

#include "resources/resource_ids.h"
#include "support/test_window_place.h"

namespace {

const char* WindowClass() {
  // The static initializer runs once, so later windows reuse the class; registering the same name
  // again would fail.
  static const char* name = [] {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    // A system colour used as a class brush must be passed plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "CtrlscopeTestLibraryWindow";
    RegisterClassA(&windowClass);
    return windowClass.lpszClassName;
  }();
  return name;
}

HWND Child(HWND parent, const char* windowClass, DWORD style, int id, int x, int y, int width, int height) {
  // For a child window the menu argument carries the control id.
  return CreateWindowExA(0, windowClass, "", WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

LibraryWindow::LibraryWindow(bool shown) {
  const DWORD style = WS_OVERLAPPEDWINDOW | (shown ? WS_VISIBLE : 0);
  dialog = CreateWindowExA(0, WindowClass(), "library", style, kTestWindowLeft, kLibraryWindowTop, 700, 600, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  const DWORD pane = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER;
  upperPane = Child(dialog, "EDIT", pane, ID_UPPER_PANE, 10, 10, 500, 150);
  iconPane = Child(dialog, "STATIC", SS_ICON, ID_ICON_STATIC, 520, 10, 32, 32);
  helpButton = Child(dialog, "BUTTON", BS_PUSHBUTTON, ID_HELP_BUTTON, 520, 60, 80, 24);
  tree = Child(dialog, WC_TREEVIEWA, TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | WS_BORDER, ID_LIBRARY_TREE,
               10, 170, 330, 380);
  lowerPane = Child(dialog, "EDIT", pane, ID_LOWER_PANE, 350, 170, 330, 380);
  PumpPending();
}

LibraryWindow::~LibraryWindow() {
  // Destroying the parent destroys its children too, so their handles need no calls of their own.
  if (dialog) DestroyWindow(dialog);
  PumpPending();
}

std::string WindowText(HWND window) {
  int length = GetWindowTextLengthA(window);
  std::string text(length + 1, '\0');
  int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(copied);
  return text;
}

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  while (!condition()) {
    // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    if (GetTickCount() - start > timeoutMs) return false;
    PumpPending();
    // Waking after at most 20 ms rechecks a condition that changes without any message arriving.
    if (!condition()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

void PumpPending() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
