#pragma once
// The function, parameter and property lists of interfaces and dispinterfaces.
#include <windows.h>
#include <oaidl.h>

#include "typelib/model.h"

// The most names one GetNames call gives: the function's own, then its first 19 parameters'.
constexpr UINT MAX_NAMES = 20;

// Reads functions 0..count-1 of typeInfo into a new list whose head goes to *head (null for
// none). 0, ERR_NO_MEMORY or ERR_NO_FUNCDESC.
int ReadFunctions(Arena& arena, ITypeInfo* typeInfo, int count, FunctionEntry** head);

// Fills the list that begins at first with funcDesc's cParams parameters; names is GetNames'
// list (the function's own name first) of nameCount names. 0 or ERR_NO_MEMORY.
int ReadParams(Arena& arena, ParamEntry* first, const BSTR* names, UINT nameCount, ITypeInfo* typeInfo,
               const FUNCDESC* funcDesc);

// Fills the list that begins at first with typeAttr's cVars variables of typeInfo.
// 0, ERR_NO_MEMORY or ERR_NO_VARDESC.
int ReadProperties(Arena& arena, PropertyEntry* first, ITypeInfo* typeInfo, const TYPEATTR* typeAttr);
