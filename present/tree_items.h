#pragma once
// Implemented in present/tree_items.cpp.
#include <windows.h>
#include <commctrl.h>

#include "present/line_sink.h"

constexpr int MAX_TREE_LEVEL = 9;

// Inserts an item as the last child of parent or, when parent is null, under the item that
// was inserted last at level - 1 (the root for level 1). Every insertion, into either tree,
// is remembered for its level. Returns the new item, or null. The only code that inserts
// items into a tree view.
HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, const char* text, int level, const void* record);

// The lower tree's lines inserted into a tree view, each under the last line one level up.
class TreeViewSink final : public LineSink {
 public:
  explicit TreeViewSink(HWND tree) : tree_(tree) {}
  void AddLine(int level, const char* text, const void* record) override {
    InsertTreeItem(tree_, nullptr, text, level, record);
  }

 private:
  HWND tree_;
};
