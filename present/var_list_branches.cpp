// Branches of the types that list variables (enums, structures, unions, modules) and of aliases.
#include "common/text.h"
#include "present/library_lines.h"
#include "present/line_text.h"
#include "present/tree_steps.h"

namespace {

void AddVarListBranch(LineSink& sink, const VarListInfo* info, const char* headFormat) {
  if (!info) return;
  FormatText(lineText, sizeof lineText, headFormat, info->name);
  AddLine(sink, 1, info, lineText);
  AddMemberItems(sink, *info, 2);
}

}  // namespace

void AddEnumType(LineSink& sink, const TypeEntry* entry) { AddVarListBranch(sink, entry->enumInfo, "typedef Enum %s"); }

void AddStructType(LineSink& sink, const TypeEntry* entry) {
  AddVarListBranch(sink, entry->recordInfo, "typedef struct %s");
}

void AddUnionType(LineSink& sink, const TypeEntry* entry) { AddVarListBranch(sink, entry->unionInfo, "typedef union %s"); }

void AddModuleType(LineSink& sink, const TypeEntry* entry) { AddVarListBranch(sink, entry->moduleInfo, "Module %s"); }

// The alias's own line carries nothing; the line of the type it stands for carries the alias.
void AddAliasType(LineSink& sink, const TypeEntry* entry) {
  const AliasInfo* info = entry->aliasInfo;
  if (!info) return;
  FormatText(lineText, sizeof lineText, "typedef alias %s", info->name);
  AddLine(sink, 1, nullptr, lineText);
  AddLine(sink, 2, info, info->aliasedType);
}
