#include "typelib/model_lifetime.h"

#include <cstring>
#include <vector>

#include "common/arena.h"

namespace {
std::vector<Arena*> droppedModels;
std::vector<HICON> droppedIcons;
IconTally tally;
}  // namespace

void DropModel(LibraryInfo& info) {
  if (info.arena) droppedModels.push_back(info.arena);
  if (info.icon) droppedIcons.push_back(info.icon);
  std::memset(&info, 0, sizeof info);
}

void FreeDroppedModels() {
  for (Arena* arena : droppedModels) delete arena;
  droppedModels.clear();
}

void DestroyDroppedIcons() {
  for (HICON icon : droppedIcons)
    if (DestroyIcon(icon)) ++tally.destroyed;
  droppedIcons.clear();
}

IconTally CountIcons() { return tally; }
void NoteIconExtracted() { ++tally.extracted; }
