#pragma once
#include "typelib/model.h"

// A dropped model may still be pointed at by the lower tree, and a dropped icon may still be
// shown by the icon pane; both are kept here until that is no longer so.

// Moves info's model and icon to the dropped ones and clears info to zero.
void DropModel(LibraryInfo& info);

// Frees every dropped model. Call once the lower tree has been cleared or refilled.
void FreeDroppedModels();

// Destroys every dropped icon. Call once the icon pane shows the current library's icon.
void DestroyDroppedIcons();

// Icons taken from server files, and icons destroyed, since the program started.
struct IconTally {
  long extracted;
  long destroyed;
};
IconTally CountIcons();
void NoteIconExtracted();
