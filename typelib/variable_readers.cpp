#include "typelib/variable_readers.h"

#include "common/arena.h"
#include "common/text.h"
#include "typelib/constant_integer.h"
#include "typelib/list_appender.h"
#include "typelib/type_services.h"
#include "typelib/type_text.h"
#include "typelib/type_text_copy.h"

namespace {

// The common member loop: one node per variable in index order, each filled by fill(node, var).
// The list ends with a null next and holds cVars nodes; a type without variables gets none.
template <class Fill>
ErrorCode ReadMembers(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr, Fill fill) {
  ListAppender<MemberEntry> members(arena, &info->members);
  for (UINT i = 0; i < typeAttr->cVars; ++i) {
    MemberEntry* node = members.Append();
    if (!node) return ERR_NO_MEMORY;
    node->tag = TAG_VARIABLE;
    VarDescPtr var;
    if (FAILED(var.Fetch(typeInfo, i))) return ERR_NO_VARDESC;
    if (ErrorCode rc = fill(node, *var.Get()); rc < 0) return rc;
  }
  return ERR_NONE;
}

// The constant's payload is owned by the platform and gone once its VARDESC is released, so
// the model keeps the type and the scalar bits only, never a pointer into the platform.
void KeepConstant(MemberEntry* node, const VARIANT& value) {
  node->constant = value;
  VARTYPE vt = value.vt;
  bool holdsPointer = (vt & (VT_BYREF | VT_ARRAY | VT_VECTOR)) != 0 || vt == VT_BSTR || vt == VT_DISPATCH ||
                      vt == VT_UNKNOWN || vt == VT_RECORD || vt == VT_LPSTR || vt == VT_LPWSTR;
  if (holdsPointer) node->constant.byref = nullptr;
}

// What modules and unions keep of a variable: documentation, constant, value, declared type.
ErrorCode ReadValueMember(Arena& arena, ITypeInfo* typeInfo, MemberEntry* node, const VARDESC& var) {
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, node, var.memid); rc < 0) return rc;
  if (var.varkind == VAR_CONST && var.lpvarValue) KeepConstant(node, *var.lpvarValue);
  node->value = VariantToInt(node->constant);
  const TYPEDESC& declared = var.elemdescVar.tdesc;
  node->varType = declared.vt;
  if (IsCompositeType(declared.vt))
    return CopyTypeText(arena, declared, typeInfo, TrailingBlank::Yes, &node->typeText);
  return ERR_NONE;
}

ErrorCode ReadValueList(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, info, MEMBERID_NIL); rc < 0) return rc;
  info->count = typeAttr->cVars;
  return ReadMembers(arena, info, typeInfo, typeAttr, [&](MemberEntry* node, const VARDESC& var) {
    return ReadValueMember(arena, typeInfo, node, var);
  });
}

}  // namespace

int32_t VariantToInt(const VARIANT& variant) {
  // The dialog's value takes the 32-bit kinds and shorter ones only.
  if (V_VT(&variant) == VT_I8 || V_VT(&variant) == VT_UI8) return -1;
  return static_cast<int32_t>(ConstantInteger(variant).value_or(-1));
}

ErrorCode ReadEnumInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->count = typeAttr->cVars;
  info->tag = TAG_ENUM;
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, info, MEMBERID_NIL); rc < 0) return rc;
  return ReadMembers(arena, info, typeInfo, typeAttr, [&](MemberEntry* node, const VARDESC& var) {
    if (ErrorCode rc = FillDocHeader(arena, typeInfo, node, var.memid); rc < 0) return rc;
    if (var.varkind == VAR_CONST && var.lpvarValue) {
      VARTYPE vt = var.lpvarValue->vt;
      if (vt == VT_I2 || vt == VT_I4 || vt == VT_INT) node->value = VariantToInt(*var.lpvarValue);
    }
    return ERR_NONE;
  });
}

ErrorCode ReadRecordInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->count = typeAttr->cVars;
  info->tag = TAG_RECORD;
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, info, MEMBERID_NIL); rc < 0) return rc;
  return ReadMembers(arena, info, typeInfo, typeAttr, [&](MemberEntry* node, const VARDESC& var) {
    Bstr name;
    typeInfo->GetDocumentation(var.memid, name.Put(), nullptr, nullptr, nullptr);
    if (DupNarrow(arena, name.Get(), &node->name) < 0) return ERR_NO_MEMORY;
    const TYPEDESC& declared = var.elemdescVar.tdesc;
    node->varType = declared.vt;
    if (IsCompositeType(declared.vt))
      return CopyTypeText(arena, declared, typeInfo, TrailingBlank::No, &node->typeText);
    return ERR_NONE;
  });
}

ErrorCode ReadModuleInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->tag = TAG_MODULE;
  return ReadValueList(arena, info, typeInfo, typeAttr);
}

ErrorCode ReadUnionInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->tag = TAG_UNION;
  info->guid = typeAttr->guid;
  return ReadValueList(arena, info, typeInfo, typeAttr);
}

ErrorCode ReadAliasInfo(Arena& arena, AliasInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr) {
  info->tag = TAG_ALIAS;
  info->guid = typeAttr->guid;
  if (ErrorCode rc = FillDocHeader(arena, typeInfo, info, MEMBERID_NIL); rc < 0) return rc;
  return CopyTypeText(arena, typeAttr->tdescAlias, typeInfo, TrailingBlank::No, &info->aliasedType);
}
