#pragma once
// Implemented in typelib/model_lifetime.cpp.
#include "typelib/model.h"

// When a model and its icon may go. A load drops the previous model, but the lower tree may
// still point into it and the icon pane may still show its icon; both are kept here until
// the view has moved on.

// Moves info's model and icon to the dropped ones and clears info to zero.
void DropModel(LibraryInfo& info);

// Call once the lower tree has been refilled or emptied, with the icon the icon pane now shows
// (null for none): frees every dropped model and destroys every dropped icon but that one.
void ReleaseDroppedModels(HICON shownIcon);
