#pragma once
// Implemented in present/library_lines.cpp and the branch builders var_list_branches.cpp,
// interface_branches.cpp and coclass_branch.cpp.
#include "present/line_sink.h"
#include "typelib/model.h"

// The lower tree of a loaded library, one branch per type in index order, into sink. A type
// whose kind has no builder adds nothing.
void BuildLibraryLines(const LibraryInfo& info, LineSink& sink);

// One builder per kind of type.
void AddEnumType(LineSink& sink, const TypeEntry* entry);
void AddStructType(LineSink& sink, const TypeEntry* entry);
void AddModuleType(LineSink& sink, const TypeEntry* entry);
void AddInterfaceType(LineSink& sink, const TypeEntry* entry);
void AddDispatchType(LineSink& sink, const TypeEntry* entry);
void AddCoClassType(LineSink& sink, const TypeEntry* entry);
void AddAliasType(LineSink& sink, const TypeEntry* entry);
void AddUnionType(LineSink& sink, const TypeEntry* entry);
