#pragma once
// Implemented in typelib/function_readers.cpp.
// The function, parameter and property lists of interfaces and dispinterfaces.
#include <windows.h>
#include <oaidl.h>

#include "common/error_codes.h"
#include "typelib/model.h"

// The most names one GetNames call gives: the function's own, then its first 19 parameters'.
constexpr UINT MAX_NAMES = 20;

// Reads functions 0..count-1 of typeInfo into a new list whose head goes to *head (null for
// none). ERR_NONE, ERR_NO_MEMORY or ERR_NO_FUNCDESC.
ErrorCode ReadFunctions(Arena& arena, ITypeInfo* typeInfo, int count, FunctionEntry** head);

// Reads funcDesc's cParams parameters into a new list whose head goes to *head; names is
// GetNames' list (the function's own name first) of nameCount names. ERR_NONE or ERR_NO_MEMORY.
ErrorCode ReadParams(Arena& arena, ParamEntry** head, const BSTR* names, UINT nameCount, ITypeInfo* typeInfo,
                     const FUNCDESC* funcDesc);

// Reads typeAttr's cVars variables of typeInfo into a new list whose head goes to *head.
// ERR_NONE, ERR_NO_MEMORY or ERR_NO_VARDESC.
ErrorCode ReadProperties(Arena& arena, PropertyEntry** head, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);
