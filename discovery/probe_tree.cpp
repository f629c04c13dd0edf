#include "discovery/control_catalogue.h"
#include "discovery/interface_probe.h"
#include "present/tree_items.h"
#include "resources/resource_ids.h"

void ProbeInterfaces(HWND dialog, HTREEITEM item, ControlEntry* entry, const InterfaceEntry* list) {
  if (!entry || entry->probedInterfaces) return;  // probed before: its children stay as they are
  if (!item) return;  // the tree would take it for its root
  HWND tree = GetDlgItem(dialog, ID_CONTROL_TREE);

  if (HTREEITEM placeholder = TreeView_GetChild(tree, item)) TreeView_DeleteItem(tree, placeholder);

  entry->probedInterfaces = ProbeClass(entry->clsid, list);
  for (InterfaceEntry* node = entry->probedInterfaces; node && node->next; node = node->next)
    InsertTreeItem(tree, item, node->name, 2, node);

  TreeView_SortChildren(tree, item, FALSE);
}
