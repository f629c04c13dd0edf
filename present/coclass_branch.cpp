// The branch of a coclass: the interface and the dispinterfaces it implements.
#include "common/text.h"
#include "present/library_tree.h"
#include "present/tree_items.h"
#include "present/tree_steps.h"

namespace {

void AddImplementedDispatch(HWND tree, const DispatchInfo& dispatch) {
  if (dispatch.inherited) {
    FormatText(lineText, sizeof lineText, "DispInterface %s", dispatch.name);
    AddLine(tree, 2, &dispatch, lineText);
    AddLine(tree, 3, nullptr, "Inherited Interface");
    AddInheritedDispatch(tree, dispatch, 4);
    return;
  }
  // Nothing to show; the dispinterfaces after it are still listed.
  if (dispatch.functionCount == 0) return;

  FormatText(lineText, sizeof lineText, "DispInterface %s", dispatch.name);
  AddLine(tree, 2, &dispatch, lineText);
  AddLine(tree, 3, nullptr, "Methods");
  AddFunctionItems(tree, dispatch.functions, 4);
  if (dispatch.properties) {
    AddLine(tree, 3, nullptr, "Properties");
    AddPropertyItems(tree, dispatch.properties, 4);
  }
  if (const InterfaceInfo* dual = dispatch.dualInterface) {
    FormatText(lineText, sizeof lineText, "Inherited Interface %s", dual->name);
    AddLine(tree, 2, dual, lineText);
    AddLine(tree, 3, nullptr, "Methods");
    AddFunctionItems(tree, dual->functions, 4);
  }
}

}  // namespace

void AddCoClassType(HWND tree, const TypeEntry* entry) {
  const CoClassInfo* info = entry->coclassInfo;
  if (!info) return;
  FormatText(lineText, sizeof lineText, "CoClass %s", info->name);
  AddLine(tree, 1, info, lineText);
  if (const InterfaceInfo* implemented = info->interfaceInfo) {
    FormatText(lineText, sizeof lineText, "Interface %s", implemented->name);
    AddLine(tree, 2, nullptr, lineText);
    AddFunctionItems(tree, implemented->functions, 3);
  }
  for (const DispatchInfo* dispatch = info->dispatches; dispatch; dispatch = dispatch->next)
    AddImplementedDispatch(tree, *dispatch);
}
