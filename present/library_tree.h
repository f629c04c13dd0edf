#pragma once
#include <windows.h>

#include "typelib/model.h"

// Shows the loaded library: the icon pane, the upper pane's library report, the help button,
// and the lower tree, one branch per type in index order.
void FillLibraryTree(HWND dialog, LibraryInfo& info);

void AddEnumType(HWND tree, const TypeEntry* entry);
void AddStructType(HWND tree, const TypeEntry* entry);
void AddModuleType(HWND tree, const TypeEntry* entry);
void AddInterfaceType(HWND tree, const TypeEntry* entry);
void AddDispatchType(HWND tree, const TypeEntry* entry);
void AddCoClassType(HWND tree, const TypeEntry* entry);
void AddAliasType(HWND tree, const TypeEntry* entry);
void AddUnionType(HWND tree, const TypeEntry* entry);
