// Branches of the types that list variables (enums, structures, unions, modules) and of aliases.
#include "common/text.h"
#include "present/library_tree.h"
#include "present/tree_items.h"
#include "present/tree_steps.h"

namespace {

void AddVarListBranch(HWND tree, const VarListInfo* info, const char* headFormat) {
  if (!info) return;
  FormatText(lineText, sizeof lineText, headFormat, info->name);
  AddLine(tree, 1, info, lineText);
  AddMemberItems(tree, *info, 2);
}

}  // namespace

void AddEnumType(HWND tree, const TypeEntry* entry) { AddVarListBranch(tree, entry->enumInfo, "typedef Enum %s"); }

void AddStructType(HWND tree, const TypeEntry* entry) {
  AddVarListBranch(tree, entry->recordInfo, "typedef struct %s");
}

void AddUnionType(HWND tree, const TypeEntry* entry) { AddVarListBranch(tree, entry->unionInfo, "typedef union %s"); }

void AddModuleType(HWND tree, const TypeEntry* entry) { AddVarListBranch(tree, entry->moduleInfo, "Module %s"); }

// The alias's own line carries nothing; the line of the type it stands for carries the alias.
void AddAliasType(HWND tree, const TypeEntry* entry) {
  const AliasInfo* info = entry->aliasInfo;
  if (!info) return;
  FormatText(lineText, sizeof lineText, "typedef alias %s", info->name);
  AddLine(tree, 1, nullptr, lineText);
  AddLine(tree, 2, info, info->aliasedType);
}
