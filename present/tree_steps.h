#pragma once
// The steps that the branch builders of the lower tree share.
#include <windows.h>

#include "typelib/model.h"

// Inserts a line at level, under the line inserted last one level up, carrying record. The
// text is taken through the shared line buffer (where a caller may have composed it), so
// every line is cut at that buffer's end.
void AddLine(HWND tree, int level, const void* record, const char* text);

// One line per member, without a record: "name = value" for enums and modules,
// "type name" for structures and unions.
void AddMemberItems(HWND tree, const VarListInfo& list, int level);

// One line per function or property, its name, carrying its record.
void AddFunctionItems(HWND tree, const FunctionEntry* first, int level);
void AddPropertyItems(HWND tree, const PropertyEntry* first, int level);

// The functions a type took from the interface it implements, under a fixed "IDispatch" line
// (and, for a dispinterface, its properties under "Properties"); nothing without functions.
void AddInheritedInterface(HWND tree, const InterfaceInfo& info, int level);
void AddInheritedDispatch(HWND tree, const DispatchInfo& info, int level);
