#pragma once
// Reading a real tree view back, item by item, as the user would see it.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "typelib/model.h"

struct TreeLine {
  HTREEITEM item;
  std::string text;
  int level;               // 1 for a top-level item
  const void* record;      // the item data
};

// Every item in display order (parent before children, siblings in order).
std::vector<TreeLine> ReadTreeLines(HWND tree);

// The items as indented text: two blanks per level below the first, one item a line. An
// item that carries a model record ends with " [kind name]", from the record's tag and name.
std::string ReadOutline(HWND tree);

// The words the outline uses for a record's tag.
std::string RecordLabel(const DocHeader* record);
