#include "present/tree_steps.h"

#include "common/text.h"
#include "present/declared_type.h"
#include "present/tree_items.h"

void AddLine(HWND tree, int level, const void* record, const char* text) {
  if (text != lineText) FormatText(lineText, sizeof lineText, "%s", text ? text : "");
  InsertTreeItem(tree, nullptr, lineText, level, record);
}

void AddMemberItems(HWND tree, const VarListInfo& list, int level) {
  const bool namedValues = list.tag == TAG_ENUM || list.tag == TAG_MODULE;
  for (const MemberEntry* member = list.members; member; member = member->next) {
    if (namedValues)
      FormatText(lineText, sizeof lineText, "%s = %d", member->name, member->value);
    else
      FormatText(lineText, sizeof lineText, "%s %s", DeclaredTypeText(member->varType, member->typeText),
                 member->name);
    AddLine(tree, level, nullptr, lineText);
  }
}

void AddFunctionItems(HWND tree, const FunctionEntry* first, int level) {
  for (const FunctionEntry* function = first; function; function = function->next)
    AddLine(tree, level, function, function->name);
}

void AddPropertyItems(HWND tree, const PropertyEntry* first, int level) {
  for (const PropertyEntry* property = first; property; property = property->next)
    AddLine(tree, level, property, property->name);
}

void AddInheritedInterface(HWND tree, const InterfaceInfo& info, int level) {
  if (info.functionCount == 0) return;
  AddLine(tree, level, nullptr, "IDispatch");
  AddFunctionItems(tree, info.functions, level + 1);
}

void AddInheritedDispatch(HWND tree, const DispatchInfo& info, int level) {
  if (info.functionCount == 0) return;
  AddLine(tree, level, nullptr, "IDispatch");
  AddFunctionItems(tree, info.functions, level + 1);
  if (!info.properties) return;
  AddLine(tree, level, nullptr, "Properties");
  if (info.propertyCount != 0) AddPropertyItems(tree, info.properties, level + 1);
}
