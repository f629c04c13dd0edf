#pragma once
// Reads a tree view of another process: its items, their texts, states and rectangles. The
// messages that take a structure get one in the tree's own process (VirtualAllocEx).
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

class RemoteTree {
 public:
  explicit RemoteTree(HWND tree);
  ~RemoteTree();
  RemoteTree(const RemoteTree&) = delete;
  RemoteTree& operator=(const RemoteTree&) = delete;

  HWND Window() const { return tree_; }

  HTREEITEM Root() const { return Next(nullptr, TVGN_ROOT); }
  HTREEITEM FirstChild(HTREEITEM item) const { return Next(item, TVGN_CHILD); }
  HTREEITEM NextSibling(HTREEITEM item) const { return Next(item, TVGN_NEXT); }
  HTREEITEM Selection() const { return Next(nullptr, TVGN_CARET); }
  HTREEITEM Next(HTREEITEM item, UINT relation) const;

  std::string Text(HTREEITEM item) const;
  UINT State(HTREEITEM item) const;
  LPARAM Data(HTREEITEM item) const;
  int Count() const;

  // The item's rectangle in the tree's client area: the text alone, or the whole line.
  RECT ItemRect(HTREEITEM item, bool textOnly = true) const;
  // Where in the tree a client point lies (TVHT_ONITEMBUTTON, TVHT_ONITEMLABEL, ...), and on which item.
  UINT HitTest(POINT client, HTREEITEM* item) const;
  // The point at the centre of the item's expansion button.
  POINT ButtonPoint(HTREEITEM item) const;

  // The first item among the children of parent (the top level when null) whose text is text.
  HTREEITEM FindChild(HTREEITEM parent, const std::string& text) const;
  std::vector<HTREEITEM> Children(HTREEITEM parent) const;
  // The first item, depth first, whose text is text.
  HTREEITEM FindAnywhere(const std::string& text) const;

  // Every item, depth first, each line indented by two blanks per level below the top.
  std::vector<std::string> Outline() const;

 private:
  bool Ask(UINT message, WPARAM wParam, const void* in, size_t inSize, void* out, size_t outSize,
           LRESULT* result) const;
  void OutlineFrom(HTREEITEM first, int depth, std::vector<std::string>& lines) const;
  HTREEITEM FindFrom(HTREEITEM first, const std::string& text) const;

  static constexpr size_t kTextSize = 1024;
  HWND tree_;
  HANDLE process_ = nullptr;
  char* remote_ = nullptr;  // a TVITEMA, TVHITTESTINFO or RECT, followed by a text buffer
};
