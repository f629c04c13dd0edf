/*
 * Copies the platform's descriptions of functions, parameters and variables into arena records.
 * ReadFunctions walks the functions in index order and passes each FUNCDESC, with the names
 * fetched for it, to ReadParams; ReadProperties makes a similar walk over the variables. A record
 * is linked into its list before it is filled, so after a failure the list keeps the earlier
 * records and a partly filled last one.
 */
#include "typelib/function_readers.h"

#include "common/arena.h"
#include "common/text.h"
#include "typelib/list_appender.h"
#include "typelib/type_services.h"
#include "typelib/type_text.h"
#include "typelib/type_text_copy.h"

ErrorCode ReadFunctions(Arena& arena, ITypeInfo* typeInfo, int count, FunctionEntry** head) {
  ListAppender<FunctionEntry> functions(arena, head);
  // One list serves all rounds to reuse its room. Each Fetch frees the previous function's names,
  // so ReadParams has to copy what it keeps.
  MemberNameList names;
  for (int i = 0; i < count; ++i) {
    FunctionEntry* node = functions.Append();
    if (!node) return ERR_NO_MEMORY;
    node->tag = TAG_FUNCTION;

    FuncDescPtr desc;
    if (FAILED(desc.Fetch(typeInfo, static_cast<UINT>(i)))) return ERR_NO_FUNCDESC;
    node->funcKind = desc->funckind;
    node->invokeKind = desc->invkind;
    node->paramCount = desc->cParams;
    node->optionalParamCount = desc->cParamsOpt;
    node->memberId = desc->memid;
    if (ErrorCode rc = FillDocHeader(arena, typeInfo, node, node->memberId); rc < 0) return rc;

    const TYPEDESC& returned = desc->elemdescFunc.tdesc;
    node->returnVarType = returned.vt;
    if (IsCompositeType(returned.vt))
      if (ErrorCode rc = CopyTypeText(arena, returned, typeInfo, TrailingBlank::Yes, &node->returnTypeText); rc < 0)
        return rc;

    // The result needs no check: a failed call leaves a count of 0, and ReadParams then passes
    // null for each name.
    names.Fetch(typeInfo, node->memberId, MAX_NAMES);
    if (ErrorCode rc = ReadParams(arena, &node->params, names.Names(), names.Count(), typeInfo, desc.Get()); rc < 0)
      return rc;
  }
  return ERR_NONE;
}

ErrorCode ReadParams(Arena& arena, ParamEntry** head, const BSTR* names, UINT nameCount, ITypeInfo* typeInfo,
                     const FUNCDESC* funcDesc) {
  ListAppender<ParamEntry> params(arena, head);
  for (SHORT i = 0; i < funcDesc->cParams; ++i) {
    ParamEntry* node = params.Append();
    if (!node) return ERR_NO_MEMORY;
    const ELEMDESC& param = funcDesc->lprgelemdescParam[i];
    node->varType = param.tdesc.vt;
    node->flags = param.paramdesc.wParamFlags;
    if (IsCompositeType(node->varType))
      if (ErrorCode rc = CopyTypeText(arena, param.tdesc, typeInfo, TrailingBlank::Yes, &node->typeText); rc < 0)
        return rc;
    // Entry 0 is the function's own name; a property put's value has none, nor does a
    // parameter beyond the list.
    UINT nameIndex = static_cast<UINT>(i) + 1;
    // At most 20 names are fetched, so parameter 18 takes names[19], while parameter 19 would need
    // index 20 and passes null.
    if (DupNarrow(arena, nameIndex < nameCount ? names[nameIndex] : nullptr, &node->name) < 0) return ERR_NO_MEMORY;
  }
  return ERR_NONE;
}

ErrorCode ReadProperties(Arena& arena, PropertyEntry** head, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  ListAppender<PropertyEntry> properties(arena, head);
  for (UINT i = 0; i < typeAttr->cVars; ++i) {
    PropertyEntry* node = properties.Append();
    if (!node) return ERR_NO_MEMORY;
    VarDescPtr var;
    if (FAILED(var.Fetch(typeInfo, i))) return ERR_NO_VARDESC;
    if (ErrorCode rc = FillDocHeader(arena, typeInfo, node, var->memid); rc < 0) return rc;
    const TYPEDESC& declared = var->elemdescVar.tdesc;
    node->varType = declared.vt;
    if (IsCompositeType(declared.vt))
      if (ErrorCode rc = CopyTypeText(arena, declared, typeInfo, TrailingBlank::Yes, &node->typeText); rc < 0)
        return rc;
    node->tag = TAG_PROPERTY;
  }
  return ERR_NONE;
}
