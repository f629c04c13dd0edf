#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstddef>

// Inserts an item as the last child of parent or, when parent is null, under the item that
// was inserted last at level - 1 (the root for level 1). Every insertion, into either tree,
// is remembered for its level. Returns the new item, or null.
HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, const char* text, int level, const void* record);

constexpr int MAX_TREE_LEVEL = 9;

// The buffer in which tree lines (and the probed interface's line) are composed.
constexpr size_t LINE_TEXT_SIZE = 512;
extern char lineText[LINE_TEXT_SIZE];
