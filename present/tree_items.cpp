/*
 * Sends one text item to a tree view, with its record as the item's data, and notes the new handle
 * by level so that a later call without a parent can find one.
 */
#include "present/tree_items.h"

namespace {
HTREEITEM lastAtLevel[MAX_TREE_LEVEL + 1];
}

HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, const char* text, int level, const void* record) {
  if (level < 1) level = 1;
  if (level > MAX_TREE_LEVEL) level = MAX_TREE_LEVEL;
  if (!parent) parent = level == 1 ? TVI_ROOT : lastAtLevel[level - 1];
  // Also reached when nothing was inserted one level up yet or that insertion failed, since a null
  // result is stored like any other.
  if (!parent) parent = TVI_ROOT;

  TVINSERTSTRUCTA insert = {};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = const_cast<char*>(text);
  insert.item.lParam = reinterpret_cast<LPARAM>(record);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
  lastAtLevel[level] = item;
  return item;
}
