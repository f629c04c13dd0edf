// The branch of a coclass: the interface and the dispinterfaces it implements.
#include "common/text.h"
#include "present/library_lines.h"
#include "present/line_text.h"
#include "present/tree_steps.h"

namespace {

// Adds one dispinterface at level 2, its headings at level 3 and its members at level 4. The
// headings with a name share lineText, so each is handed to AddLine before the next is composed.
void AddImplementedDispatch(LineSink& sink, const DispatchInfo& dispatch) {
  // Tested before the function count, so an inherited dispinterface is listed even when its own
  // count is 0.
  if (dispatch.inherited) {
    FormatText(lineText, sizeof lineText, "DispInterface %s", dispatch.name);
    AddLine(sink, 2, &dispatch, lineText);
    AddLine(sink, 3, nullptr, "Inherited Interface");
    AddInheritedDispatch(sink, dispatch, 4);
    return;
  }
  // Nothing to show; the dispinterfaces after it are still listed.
  if (dispatch.functionCount == 0) return;

  FormatText(lineText, sizeof lineText, "DispInterface %s", dispatch.name);
  AddLine(sink, 2, &dispatch, lineText);
  AddLine(sink, 3, nullptr, "Methods");
  AddFunctionItems(sink, dispatch.functions, 4);
  if (dispatch.properties) {
    AddLine(sink, 3, nullptr, "Properties");
    AddPropertyItems(sink, dispatch.properties, 4);
  }
  if (const InterfaceInfo* dual = dispatch.dualInterface) {
    FormatText(lineText, sizeof lineText, "Inherited Interface %s", dual->name);
    // The dual interface goes in at level 2, beside its dispinterface and not beneath it, with its
    // own Methods heading.
    AddLine(sink, 2, dual, lineText);
    AddLine(sink, 3, nullptr, "Methods");
    AddFunctionItems(sink, dual->functions, 4);
  }
}

}  // namespace

void AddCoClassType(LineSink& sink, const TypeEntry* entry) {
  const CoClassInfo* info = entry->coclassInfo;
  // An entry without coclass details adds no line at all.
  if (!info) return;
  FormatText(lineText, sizeof lineText, "CoClass %s", info->name);
  AddLine(sink, 1, info, lineText);
  if (const InterfaceInfo* implemented = info->interfaceInfo) {
    FormatText(lineText, sizeof lineText, "Interface %s", implemented->name);
    AddLine(sink, 2, nullptr, lineText);
    // These functions sit directly under the interface at level 3, with no Methods heading
    // between.
    AddFunctionItems(sink, implemented->functions, 3);
  }
  for (const DispatchInfo* dispatch = info->dispatches; dispatch; dispatch = dispatch->next)
    AddImplementedDispatch(sink, *dispatch);
}
