#pragma once
// A real top-level window holding the main dialog's upper tree and upper pane, with the
// dialog's control ids, for tests of the catalogue, of probing and of the probed interface's
// line. Expansions of the tree reach an optional handler, as they reach the dialog.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

class UpperPaneWindow {
 public:
  using ExpandingHandler = std::function<void(const NMTREEVIEWA&)>;

  UpperPaneWindow();
  ~UpperPaneWindow();
  UpperPaneWindow(const UpperPaneWindow&) = delete;
  UpperPaneWindow& operator=(const UpperPaneWindow&) = delete;

  HWND Window() const { return window_; }
  HWND Tree() const { return tree_; }
  HWND Pane() const { return pane_; }
  std::string PaneText() const;

  // Called with every TVN_ITEMEXPANDING that the tree sends.
  void OnExpanding(ExpandingHandler handler) { onExpanding_ = std::move(handler); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  HWND tree_ = nullptr;
  HWND pane_ = nullptr;
  ExpandingHandler onExpanding_;
};

// The children of parent (TVI_ROOT for the top level), in the tree's order.
std::vector<HTREEITEM> ChildItems(HWND tree, HTREEITEM parent);
std::string ItemText(HWND tree, HTREEITEM item);
LPARAM ItemData(HWND tree, HTREEITEM item);
std::vector<std::string> ChildTexts(HWND tree, HTREEITEM parent);
