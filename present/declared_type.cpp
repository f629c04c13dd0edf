/*
 * Picks a type's display text; a composite type without stored text falls back to its VARTYPE
 * name.
 */
#include "present/declared_type.h"

#include "typelib/type_text.h"

const char* DeclaredTypeText(unsigned varType, const char* storedText) {
  if (IsCompositeType(varType) && storedText) return storedText;
  return VarTypeName(static_cast<VARTYPE>(varType));
}
