/*
 * Lists the classes of CATID_Control through the platform's category manager. One template walks
 * the enumerator and asks its caller where to put each entry, so the same loop serves a capped
 * array and a growing vector. Names are copied into the discovery arena and the entries only point
 * to them. COM must be initialized on the calling thread, or the manager can't be created.
 */
#include "discovery/control_catalogue.h"

#include <comcat.h>
#include <ole2.h>

#include <cstdint>

#include "common/arena.h"
#include "common/com_ptr.h"
#include "common/error_codes.h"
#include "common/scoped.h"
#include "common/text.h"
#include "discovery/discovery_arena.h"

ControlEntry controlCatalogue[MAX_CONTROLS];

namespace {
// The platform's published identifiers, spelled out so that no import library has to carry them.
constexpr CLSID kStdComponentCategoriesMgr = {0x0002E005, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kICatInformation = {0x0002E013, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr CATID kCatidControl = {0x40FC6ED4, 0x2438, 0x11CF, {0xA3, 0xDB, 0x08, 0x00, 0x36, 0xF1, 0x25, 0x02}};

// Walks the classes of CATID_Control into the entries that slot(i) gives, until the enumerator
// ends (the count) or slot gives null (ERR_TOO_MANY_LIBRARIES: whether more classes remain is
// not asked).
template <class Slot>
int WalkControls(Slot slot) {
  ComPtr<ICatInformation> manager;
  if (CoCreateInstance(kStdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, kICatInformation,
                       manager.PutVoid()) != S_OK || !manager)
    return ERR_NO_CATEGORY_MANAGER;

  CATID implemented = kCatidControl;
  ComPtr<IEnumCLSID> classes;
  // Zero required categories means that classes requiring any are left out; -1 would ignore their
  // requirements.
  if (manager->EnumClassesOfCategories(1, &implemented, 0, nullptr, classes.Put()) != S_OK || !classes)
    return ERR_NO_CLASS_ENUM;

  Arena& arena = DiscoveryArena();
  for (int i = 0;; ++i) {
    // The slot is taken before Next is asked, so the walk's end leaves one unused: three classes
    // take slots 0 to 3 and return 3.
    ControlEntry* entry = slot(i);
    if (!entry) return ERR_TOO_MANY_LIBRARIES;
    if (classes->Next(1, &entry->clsid, nullptr) != S_OK) return i;

    CoTaskText userType;
    OleRegGetUserType(entry->clsid, USERCLASSTYPE_FULL, userType.Put());
    // Copied at once, because ToNarrow's static buffer is overwritten by the next conversion.
    entry->name = arena.CopyText(ToNarrow(userType.Get()));
    entry->probedInterfaces = nullptr;
    if (!entry->name) return ERR_NO_MEMORY;
  }
}

}  // namespace

int EnumerateControls(ControlEntry* entries, int capacity) {
  return WalkControls([=](int i) { return i < capacity ? &entries[i] : nullptr; });
}

int ReadControls(std::vector<ControlEntry>& out) {
  out.clear();
  // Growth may move the vector, but each pointer is used only until the next slot is asked for.
  int count = WalkControls([&out](int) { return &out.emplace_back(); });
  // Drops the unused last slot or, after an error, everything.
  out.resize(count < 0 ? 0 : count);
  return count;
}

bool IsCatalogueEntry(const void* record) {
  auto at = reinterpret_cast<uintptr_t>(record);
  auto first = reinterpret_cast<uintptr_t>(&controlCatalogue[0]);
  if (at < first || at >= first + sizeof controlCatalogue) return false;
  // Rejects addresses that fall inside an entry rather than at its start.
  return (at - first) % sizeof(ControlEntry) == 0;
}
