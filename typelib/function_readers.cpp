#include "typelib/function_readers.h"

#include "common/arena.h"
#include "common/error_codes.h"
#include "common/text.h"
#include "typelib/type_services.h"
#include "typelib/type_text.h"
#include "typelib/type_text_copy.h"

int ReadFunctions(Arena& arena, ITypeInfo* typeInfo, int count, FunctionEntry** head) {
  *head = nullptr;
  FunctionEntry** link = head;
  for (int i = 0; i < count; ++i) {
    auto* node = arena.New<FunctionEntry>();
    if (!node) return ERR_NO_MEMORY;
    *link = node;
    link = &node->next;
    node->tag = TAG_FUNCTION;

    FuncDescPtr desc;
    if (FAILED(desc.Fetch(typeInfo, static_cast<UINT>(i)))) return ERR_NO_FUNCDESC;
    node->funcKind = desc->funckind;
    node->invokeKind = desc->invkind;
    node->paramCount = desc->cParams;
    node->optionalParamCount = desc->cParamsOpt;
    node->memberId = desc->memid;
    if (int rc = FillDocHeader(arena, typeInfo, node, node->memberId); rc < 0) return rc;

    const TYPEDESC& returned = desc->elemdescFunc.tdesc;
    node->returnVarType = returned.vt;
    if (IsCompositeType(returned.vt))
      if (int rc = CopyTypeText(arena, returned, typeInfo, TrailingBlank::Yes, &node->returnTypeText); rc < 0)
        return rc;

    MemberNames<MAX_NAMES> names;
    names.Fetch(typeInfo, node->memberId);
    if (node->paramCount > 0) {
      auto* first = arena.New<ParamEntry>();
      if (!first) return ERR_NO_MEMORY;
      node->params = first;
      if (int rc = ReadParams(arena, first, names.names, names.count, typeInfo, desc.Get()); rc < 0) return rc;
    }
  }
  return 0;
}

int ReadParams(Arena& arena, ParamEntry* first, const BSTR* names, UINT nameCount, ITypeInfo* typeInfo,
               const FUNCDESC* funcDesc) {
  ParamEntry* node = first;
  for (SHORT i = 0; i < funcDesc->cParams; ++i) {
    node->next = nullptr;
    const ELEMDESC& param = funcDesc->lprgelemdescParam[i];
    node->varType = param.tdesc.vt;
    node->flags = param.paramdesc.wParamFlags;
    if (IsCompositeType(node->varType))
      if (int rc = CopyTypeText(arena, param.tdesc, typeInfo, TrailingBlank::Yes, &node->typeText); rc < 0)
        return rc;
    // Entry 0 is the function's own name; a property put's value has none, nor does a
    // parameter beyond the list.
    UINT nameIndex = static_cast<UINT>(i) + 1;
    if (DupNarrow(arena, nameIndex < nameCount ? names[nameIndex] : nullptr, &node->name) < 0) return ERR_NO_MEMORY;
    if (i + 1 < funcDesc->cParams) {
      auto* next = arena.New<ParamEntry>();
      if (!next) return ERR_NO_MEMORY;
      node->next = next;
      node = next;
    }
  }
  return 0;
}

int ReadProperties(Arena& arena, PropertyEntry* first, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  PropertyEntry* node = first;
  for (UINT i = 0; i < typeAttr->cVars; ++i) {
    node->next = nullptr;
    VarDescPtr var;
    if (FAILED(var.Fetch(typeInfo, i))) return ERR_NO_VARDESC;
    if (int rc = FillDocHeader(arena, typeInfo, node, var->memid); rc < 0) return rc;
    const TYPEDESC& declared = var->elemdescVar.tdesc;
    node->varType = declared.vt;
    if (IsCompositeType(declared.vt))
      if (int rc = CopyTypeText(arena, declared, typeInfo, TrailingBlank::Yes, &node->typeText); rc < 0)
        return rc;
    node->tag = TAG_PROPERTY;
    if (i + 1 < typeAttr->cVars) {
      auto* next = arena.New<PropertyEntry>();
      if (!next) return ERR_NO_MEMORY;
      node->next = next;
      node = next;
    }
  }
  return 0;
}
