#pragma once
// Implemented in typelib/type_text_copy.cpp.
#include <windows.h>
#include <oaidl.h>

#include "common/error_codes.h"

class Arena;

enum class TrailingBlank { No, Yes };

// Copies TypeDescText's text for desc into the arena as *out, with one blank after it when asked.
// The readers keep such a text only for the composite kinds (see IsCompositeType). ERR_NONE, or ERR_NO_MEMORY.
ErrorCode CopyTypeText(Arena& arena, const TYPEDESC& desc, ITypeInfo* typeInfo, TrailingBlank blank, char** out);
