#pragma once
#include <windows.h>
#include <oaidl.h>

class Arena;

enum class TrailingBlank { No, Yes };

// Copies TypeDescText's text for desc into the arena as *out, with one blank after it when asked.
// The readers keep such a text only for the composite kinds (see IsCompositeType). 0, or ERR_NO_MEMORY.
int CopyTypeText(Arena& arena, const TYPEDESC& desc, ITypeInfo* typeInfo, TrailingBlank blank, char** out);
