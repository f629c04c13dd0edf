#pragma once
// Implemented in present/library_tree.cpp.
#include <windows.h>

#include "typelib/model.h"

// Shows the loaded library: the icon pane, the upper pane's library report, the help button,
// and the lower tree, one branch per type in index order. Frees what the previous load dropped
// once nothing shows it any more.
void FillLibraryTree(HWND dialog, LibraryInfo& info);

// After a failed load: empties the lower tree and the upper pane, and frees the dropped models.
// The icon pane keeps its icon.
void EmptyLibraryTree(HWND dialog);
