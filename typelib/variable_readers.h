#pragma once
// Implemented in typelib/variable_readers.cpp.
// Readers of the types whose content is a list of variables: enums, structures, modules and
// unions, and the alias step. Each fills a fresh record from the type's VARDESCs and returns
// ERR_NONE, ERR_NO_VARDESC or ERR_NO_MEMORY. Functions that a module declares are not read.
#include <windows.h>
#include <oaidl.h>

#include <cstdint>

#include "common/error_codes.h"
#include "typelib/model.h"

// The integer a constant holds: I1, I2, I4, INT sign-extended, UI1, UI2 zero-extended,
// UI4 and UINT taken as signed. -1 for every other type, flags included.
int32_t VariantToInt(const VARIANT& variant);

// An enum's values; value is taken from constants of VT_I2, VT_I4 and VT_INT only.
ErrorCode ReadEnumInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);

// A structure's fields: names and types only, no documentation and no value.
ErrorCode ReadRecordInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);

// A module's variables and constants, each with its value as VariantToInt gives it.
ErrorCode ReadModuleInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);

// A union: read as a module, and its GUID kept.
ErrorCode ReadUnionInfo(Arena& arena, VarListInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);

// An alias: its GUID, its documentation and the text of the type it stands for.
ErrorCode ReadAliasInfo(Arena& arena, AliasInfo* info, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);
