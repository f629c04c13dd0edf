#include "discovery/interface_probe.h"

#include "common/arena.h"
#include "common/com_ptr.h"
#include "common/entry_tag.h"
#include "discovery/discovery_arena.h"

InterfaceEntry* ProbeClass(const CLSID& clsid, const InterfaceEntry* list, HRESULT* why) {
  HRESULT unused = S_OK;
  HRESULT& result = why ? *why : unused;
  ComPtr<IUnknown> instance;
  result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, instance.PutVoid());
  if (FAILED(result) || !instance) {
    if (SUCCEEDED(result)) result = E_OUTOFMEMORY;
    return nullptr;
  }

  Arena& arena = DiscoveryArena();
  InterfaceEntry* first = arena.New<InterfaceEntry>();
  if (!first) {
    result = E_OUTOFMEMORY;
    return nullptr;
  }
  // The current node is filled only once its successor exists, so the list always ends in a
  // terminator, even when memory runs out.
  InterfaceEntry* current = first;
  for (const InterfaceEntry* p = list; p && p->next; p = p->next) {
    ComPtr<IUnknown> answered;
    if (instance->QueryInterface(p->iid, answered.PutVoid()) != S_OK) continue;
    answered.Reset();

    InterfaceEntry* next = arena.New<InterfaceEntry>();
    char* name = next ? arena.CopyText(p->name) : nullptr;
    if (!name) break;
    current->tag = TAG_PROBED_INTERFACE;
    current->iid = p->iid;
    current->name = name;
    current->next = next;
    current = next;
  }
  return first;
}
