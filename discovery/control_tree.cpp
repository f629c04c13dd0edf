#include "common/error_codes.h"
#include "discovery/control_catalogue.h"
#include "present/tree_items.h"

int FillControlTree(HWND tree) {
  int count = EnumerateControls(controlCatalogue, MAX_CONTROLS);
  if (count == ERR_TOO_MANY_LIBRARIES) count = MAX_CONTROLS;
  if (count < 0) count = 0;

  SortControls(controlCatalogue, count);
  for (int i = 0; i < count; ++i) {
    ControlEntry& entry = controlCatalogue[i];
    HTREEITEM item = InsertTreeItem(tree, nullptr, entry.name, 1, &entry);
    // The empty child gives the control its expansion button until it is first expanded.
    if (item) InsertTreeItem(tree, item, "", 2, nullptr);
  }
  return count;
}
