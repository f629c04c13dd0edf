/*
 * Holds dropped arenas and icons in two lists shared by all models until the view lets go of them.
 */
#include "typelib/model_lifetime.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/arena.h"
#include "discovery/control_icon.h"

namespace {
std::vector<std::unique_ptr<Arena>> droppedModels;
std::vector<ControlIcon> droppedIcons;
}  // namespace

void DropModel(LibraryInfo& info) {
  // Both pointers are handed over before the memset, which would otherwise lose them.
  if (info.arena) droppedModels.emplace_back(info.arena);
  if (info.icon) droppedIcons.emplace_back(info.icon);
  std::memset(&info, 0, sizeof info);
}

void ReleaseDroppedModels(HICON shownIcon) {
  droppedModels.clear();
  std::erase_if(droppedIcons, [shownIcon](const ControlIcon& icon) { return icon.Get() != shownIcon; });
}
