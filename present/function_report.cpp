#include "common/fixed_buffer.h"
#include "common/text.h"
#include "present/declared_type.h"
#include "present/report_buffer.h"
#include "present/reports.h"
#include "typelib/type_text.h"

namespace {

// The longest prototype the function report shows; longer ones are cut.
constexpr size_t PROTOTYPE_SIZE = 1024;

void Append(char* prototype, const char* text) { AppendText(prototype, PROTOTYPE_SIZE, text ? text : ""); }

// "type name( [optional] type param, ...)". A parameter is marked optional when the platform
// flags it so, which a default value implies; counting from the end would also mark an
// [out, retval] parameter that follows the optional ones.
void ComposePrototype(const FunctionEntry& function, char* prototype) {
  prototype[0] = '\0';
  Append(prototype, DeclaredTypeText(function.returnVarType, function.returnTypeText));
  Append(prototype, function.name);
  Append(prototype, "( ");
  const ParamEntry* param = function.params;
  for (int i = 0; i < function.paramCount && param; ++i, param = param->next) {
    if (param->flags & PARAMFLAG_FOPT) Append(prototype, "[optional] ");
    if (IsCompositeType(param->varType)) {
      Append(prototype, param->typeText);
      Append(prototype, " ");
    } else {
      Append(prototype, DeclaredTypeText(param->varType, nullptr));
    }
    Append(prototype, param->name);
    if (i < function.paramCount - 1) Append(prototype, ", ");
  }
  Append(prototype, ")");
}

}  // namespace

const char* FunctionReport(const FunctionEntry& function) {
  FixedBuffer<char, PROTOTYPE_SIZE> prototype;
  ComposePrototype(function, prototype);
  const char* invokeKind = InvokeKindName(static_cast<int>(function.invokeKind));
  FormatText(reportText, sizeof reportText,
             "Name -> %s\r\nDocString -> %s\r\nHelpFile -> %s\r\nFunction Kind -> %s\r\nInvoke Kind -> %s\r\n"
             "Total Params -> %d\r\nOptional Params -> %d\r\nMember ID -> %d\r\nHelp Context -> %d\r\n%s %s",
             function.name, function.docString, function.helpFile, FuncKindName(static_cast<int>(function.funcKind)),
             invokeKind, function.paramCount, function.optionalParamCount, function.memberId,
             static_cast<int>(function.helpContext), prototype.data(), invokeKind);
  return reportText;
}
