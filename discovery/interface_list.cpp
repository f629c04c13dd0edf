#include <ole2.h>

#include "common/arena.h"
#include "common/fixed_buffer.h"
#include "common/scoped.h"
#include "common/text.h"
#include "discovery/discovery_arena.h"
#include "discovery/interface_probe.h"

InterfaceEntry* interfaceList;

namespace {

constexpr DWORD kNameSize = 260;

// The subkey's default value when it is a text of one byte or more; names that don't fit the
// buffer, and values that aren't text, count as missing.
bool ReadInterfaceName(HKEY interfaces, const char* subkey, FixedBuffer<char, kNameSize>& name) {
  RegKey key;
  // Read access is all that is needed, and all that a standard user is granted here.
  if (RegOpenKeyExA(interfaces, subkey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = kNameSize - 1;  // the last byte stays zero even for a value stored without one
  if (RegQueryValueExA(key.Get(), "", nullptr, &type, reinterpret_cast<BYTE*>(name.data()), &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  return name[0] != '\0';
}

}  // namespace

InterfaceEntry* BuildInterfaceList() {
  Arena& arena = DiscoveryArena();
  InterfaceEntry* first = arena.New<InterfaceEntry>();
  if (!first) return nullptr;

  RegKey interfaces;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Interface", 0, KEY_READ, interfaces.Put()) != ERROR_SUCCESS) return first;

  InterfaceEntry* current = first;
  for (DWORD index = 0;; ++index) {
    FixedBuffer<char, kNameSize> subkey;
    if (RegEnumKeyA(interfaces.Get(), index, subkey, kNameSize) != ERROR_SUCCESS) break;
    FixedBuffer<char, kNameSize> name;
    if (!ReadInterfaceName(interfaces.Get(), subkey, name)) continue;
    // Only identifiers can be asked for; a subkey that isn't one would stand for a made-up GUID.
    GUID iid = {};
    if (subkey[0] != '{' || CLSIDFromString(ToWide(subkey), &iid) != NOERROR) continue;

    // The current node is filled only once its successor exists, so the list always ends in a
    // terminator, even when memory runs out.
    InterfaceEntry* next = arena.New<InterfaceEntry>();
    char* copy = next ? arena.CopyText(name) : nullptr;
    if (!copy) break;
    current->iid = iid;
    current->name = copy;
    current->next = next;
    current = next;
  }
  return first;
}
