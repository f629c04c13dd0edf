#pragma once
// Implemented in present/tree_steps.cpp.
// The steps that the branch builders of the lower tree share.
#include "present/line_sink.h"
#include "typelib/model.h"

// Adds a line at level carrying record. The text is taken through the shared line buffer
// (where a caller may have composed it), so every line is cut at that buffer's end.
void AddLine(LineSink& sink, int level, const void* record, const char* text);

// One line per member, without a record: "name = value" for enums and modules,
// "type name" for structures and unions.
void AddMemberItems(LineSink& sink, const VarListInfo& list, int level);

// One line per function or property, its name, carrying its record.
void AddFunctionItems(LineSink& sink, const FunctionEntry* first, int level);
void AddPropertyItems(LineSink& sink, const PropertyEntry* first, int level);

// The functions a type took from the interface it implements, under a fixed "IDispatch" line
// (and, for a dispinterface, its properties under "Properties"); nothing without functions.
void AddInheritedInterface(LineSink& sink, const InterfaceInfo& info, int level);
void AddInheritedDispatch(LineSink& sink, const DispatchInfo& info, int level);
