/*
 * Builds a real window with a tree view and a multi-line edit control, and reads both back for the
 * tests. The constructor registers the class, creates the parent and then its two children, and
 * hands its own address to WindowProc through the creation parameter. From then on a notification
 * from the tree travels to the parent's WindowProc, which finds the object in the window's user
 * data and calls the handler if one is set. The free functions query a tree by message and need
 * nothing but its handle.
 */
#include "support/upper_pane_window.h"

#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "support/test_window_place.h"

namespace {
const char kClassName[] = "ctrlscope_upper_pane_test";
}

UpperPaneWindow::UpperPaneWindow() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);  // fails harmlessly once the class exists

  // The last argument, this, reaches WindowProc as lpCreateParams. The parent must exist before
  // the children, which take window_ as their parent.
  window_ = CreateWindowExA(0, kClassName, "Controls and Ole Interfaces", WS_OVERLAPPEDWINDOW, kTestWindowLeft,
                            kUpperPaneWindowTop, 640, 320, nullptr, nullptr, instance, this);
  tree_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                          WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 8, 8,
                          280, 270, window_, reinterpret_cast<HMENU>(ID_CONTROL_TREE), instance, nullptr);
  pane_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE,
                          296, 8, 320, 270, window_, reinterpret_cast<HMENU>(ID_UPPER_PANE), instance, nullptr);
  // ASSERT_TRUE can't be used in a constructor, so a failure is recorded and construction goes on.
  EXPECT_TRUE(window_ && tree_ && pane_) << "the test window can't be created";
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
}

UpperPaneWindow::~UpperPaneWindow() {
  // Destroying the parent destroys the tree and the pane too. WindowProc still runs with this
  // object during the call, while its members are alive.
  if (window_) DestroyWindow(window_);
}

std::string UpperPaneWindow::PaneText() const {
  // The length leaves out the terminating null, which GetWindowTextA writes: a text of 5
  // characters needs a buffer of 6, cut back to 5 afterwards.
  int length = GetWindowTextLengthA(pane_);
  std::string text(length + 1, '\0');
  GetWindowTextA(pane_, text.data(), length + 1);
  text.resize(length);
  return text;
}

LRESULT CALLBACK UpperPaneWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Windows can send WM_GETMINMAXINFO before WM_NCCREATE, so self may still be null here.
  auto* self = reinterpret_cast<UpperPaneWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_NOTIFY && self && self->onExpanding_) {
    auto* notice = reinterpret_cast<NMTREEVIEWA*>(lParam);
    if (notice->hdr.code == TVN_ITEMEXPANDINGA) self->onExpanding_(*notice);
  }
  // A handled expansion comes here as well, and the default result of 0 lets the tree go on
  // expanding.
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<HTREEITEM> ChildItems(HWND tree, HTREEITEM parent) {
  std::vector<HTREEITEM> items;
  // TVI_ROOT is a marker and not a real item, so the top level has to be asked for by its own
  // message.
  HTREEITEM item = parent == TVI_ROOT ? TreeView_GetRoot(tree) : TreeView_GetChild(tree, parent);
  for (; item; item = TreeView_GetNextSibling(tree, item)) items.push_back(item);
  return items;
}

std::string ItemText(HWND tree, HTREEITEM item) {
  char text[1024] = {};
  TVITEMA data = {};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = sizeof text;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

LPARAM ItemData(HWND tree, HTREEITEM item) {
  TVITEMA data = {};
  data.mask = TVIF_PARAM;
  data.hItem = item;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
  return data.lParam;
}

std::vector<std::string> ChildTexts(HWND tree, HTREEITEM parent) {
  std::vector<std::string> texts;
  for (HTREEITEM item : ChildItems(tree, parent)) texts.push_back(ItemText(tree, item));
  return texts;
}
