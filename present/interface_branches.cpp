// Branches of interfaces and dispinterfaces at the top of the lower tree.
#include "common/text.h"
#include "present/library_lines.h"
#include "present/line_text.h"
#include "present/tree_steps.h"

void AddInterfaceType(LineSink& sink, const TypeEntry* entry) {
  const InterfaceInfo* info = entry->interfaceInfo;
  if (!info) return;
  if (info->inherited) {
    FormatText(lineText, sizeof lineText, "Interface %s", info->name);
    AddLine(sink, 1, info, lineText);
    AddLine(sink, 2, nullptr, "Inherited Interface");
    AddInheritedInterface(sink, *info, 3);
    return;
  }
  if (info->functionCount == 0) return;  // nothing of its own to show
  FormatText(lineText, sizeof lineText, "Interface %s", info->name);
  AddLine(sink, 1, nullptr, lineText);
  AddLine(sink, 2, nullptr, "Methods");
  AddFunctionItems(sink, info->functions, 3);
}

// An inherited dispinterface is shown twice under the same head line: with its own lists,
// then with what it inherited.
void AddDispatchType(LineSink& sink, const TypeEntry* entry) {
  const DispatchInfo* info = entry->dispatchInfo;
  if (!info) return;
  const char* headFormat = info->dualInterface ? "DispInterface (dual) %s" : "DispInterface %s";
  FormatText(lineText, sizeof lineText, headFormat, info->name);
  AddLine(sink, 1, info, lineText);
  AddLine(sink, 2, nullptr, "Methods");
  if (info->functionCount != 0) AddFunctionItems(sink, info->functions, 3);
  if (info->propertyCount != 0) AddLine(sink, 2, nullptr, "Properties");
  AddPropertyItems(sink, info->properties, 3);

  if (info->inherited) {
    FormatText(lineText, sizeof lineText, headFormat, info->name);
    AddLine(sink, 1, info, lineText);
    AddLine(sink, 2, nullptr, "Inherited Interface");
    AddInheritedDispatch(sink, *info, 3);
    return;
  }
  if (const InterfaceInfo* dual = info->dualInterface) {
    FormatText(lineText, sizeof lineText, "Interface %s", info->name);
    AddLine(sink, 2, nullptr, lineText);
    AddFunctionItems(sink, dual->functions, 3);
  }
}
