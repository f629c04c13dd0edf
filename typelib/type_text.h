#pragma once
// Implemented in typelib/type_text.cpp.
#include <windows.h>
#include <oaidl.h>

#include <cstddef>

#include "typelib/type_services.h"

constexpr size_t TYPE_TEXT_SIZE = 300;

// The fixed text of a VARTYPE, compared as a whole 16-bit value (flags not masked);
// "" for a code without one. Never null.
const char* VarTypeName(VARTYPE vt);

// A whole type description as text: a plain type's VarTypeName constant, or a composite
// text (pointer, safe array, fixed array with bounds, user-defined type) in a shared
// buffer of TYPE_TEXT_SIZE bytes that the next call overwrites. Long texts are cut. Arrays of
// arrays are followed MAX_TYPE_DEPTH levels down; a level below those reads as an array without
// a description (no text of its own), which ends descriptions that contain themselves.
const char* TypeDescText(const TYPEDESC* typeDesc, ITypeInfo* typeInfo);

// The name of the type refType refers to, in ToNarrow's buffer, or "UnknownCustomType".
const char* UserTypeName(HREFTYPE refType, ITypeInfo* typeInfo);

// True for VT_PTR, VT_SAFEARRAY, VT_CARRAY and VT_USERDEFINED, whose text the model keeps.
inline bool IsCompositeType(unsigned vt) { return vt >= VT_PTR && vt <= VT_USERDEFINED; }
