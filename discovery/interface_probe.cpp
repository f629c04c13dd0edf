#include "discovery/interface_probe.h"

#include "common/arena.h"
#include "common/com_ptr.h"
#include "discovery/control_catalogue.h"
#include "discovery/discovery_arena.h"
#include "present/tree_items.h"
#include "resources/resource_ids.h"
#include "typelib/model.h"

namespace {

// Asks the instance for every listed interface and hangs the ones it answers to, in list
// order, on the control's probed list and under its item.
void RecordAnsweredInterfaces(HWND tree, HTREEITEM item, ControlEntry* entry, IUnknown* instance,
                              const InterfaceEntry* list) {
  Arena& arena = DiscoveryArena();
  InterfaceEntry* current = arena.New<InterfaceEntry>();
  if (!current) return;
  entry->probedInterfaces = current;

  for (const InterfaceEntry* p = list; p && p->next; p = p->next) {
    ComPtr<IUnknown> answered;
    if (instance->QueryInterface(p->iid, answered.PutVoid()) != S_OK) continue;
    answered.Reset();

    InterfaceEntry* next = arena.New<InterfaceEntry>();
    char* name = next ? arena.CopyText(p->name) : nullptr;
    if (!name) return;
    current->tag = TAG_PROBED_INTERFACE;
    current->iid = p->iid;
    current->name = name;
    current->next = next;
    InsertTreeItem(tree, item, name, 2, current);
    current = next;
  }
}

}  // namespace

void ProbeInterfaces(HWND dialog, HTREEITEM item, ControlEntry* entry, const InterfaceEntry* list) {
  if (!entry || entry->probedInterfaces) return;  // probed before: its children stay as they are
  if (!item) return;  // the tree would take it for its root
  HWND tree = GetDlgItem(dialog, ID_CONTROL_TREE);

  if (HTREEITEM placeholder = TreeView_GetChild(tree, item)) TreeView_DeleteItem(tree, placeholder);

  ComPtr<IUnknown> instance;
  if (SUCCEEDED(CoCreateInstance(entry->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, instance.PutVoid())) &&
      instance)
    RecordAnsweredInterfaces(tree, item, entry, instance.Get(), list);
  instance.Reset();

  TreeView_SortChildren(tree, item, FALSE);
}
