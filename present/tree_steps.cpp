/*
 * Turns a type's members, functions and properties into lines for a LineSink, each with its level.
 * The list walkers follow the next links and pass each line to AddLine, which brings the text into
 * the shared line buffer before the sink gets it. The buffer therefore holds just the latest line,
 * and a sink that wants to keep the text must copy it.
 */
#include "present/tree_steps.h"

#include "common/text.h"
#include "present/declared_type.h"
#include "present/line_text.h"

constinit FixedBuffer<char, LINE_TEXT_SIZE> lineText;

void AddLine(LineSink& sink, int level, const void* record, const char* text) {
  // Text already composed in the buffer goes on as it is, since formatting the buffer into itself
  // would overlap source and target. Null becomes an empty line.
  if (text != lineText) FormatText(lineText, sizeof lineText, "%s", text ? text : "");
  sink.AddLine(level, lineText, record);
}

void AddMemberItems(LineSink& sink, const VarListInfo& list, int level) {
  const bool namedValues = list.tag == TAG_ENUM || list.tag == TAG_MODULE;
  for (const MemberEntry* member = list.members; member; member = member->next) {
    if (namedValues)
      FormatText(lineText, sizeof lineText, "%s = %d", member->name, member->value);
    else
      FormatText(lineText, sizeof lineText, "%s %s", DeclaredTypeText(member->varType, member->typeText),
                 member->name);
    AddLine(sink, level, nullptr, lineText);
  }
}

void AddFunctionItems(LineSink& sink, const FunctionEntry* first, int level) {
  for (const FunctionEntry* function = first; function; function = function->next)
    AddLine(sink, level, function, function->name);
}

void AddPropertyItems(LineSink& sink, const PropertyEntry* first, int level) {
  for (const PropertyEntry* property = first; property; property = property->next)
    AddLine(sink, level, property, property->name);
}

void AddInheritedInterface(LineSink& sink, const InterfaceInfo& info, int level) {
  if (info.functionCount == 0) return;
  AddLine(sink, level, nullptr, "IDispatch");
  AddFunctionItems(sink, info.functions, level + 1);
}

void AddInheritedDispatch(LineSink& sink, const DispatchInfo& info, int level) {
  if (info.functionCount == 0) return;
  AddLine(sink, level, nullptr, "IDispatch");
  AddFunctionItems(sink, info.functions, level + 1);
  // The heading depends on the list and the lines below it on the count, so a list with a count of
  // zero gives a bare "Properties" line.
  if (!info.properties) return;
  AddLine(sink, level, nullptr, "Properties");
  if (info.propertyCount != 0) AddPropertyItems(sink, info.properties, level + 1);
}
