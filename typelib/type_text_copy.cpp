/*
 * Takes the text TypeDescText returns, which may lie in a buffer that later calls reuse, and
 * stores a separate copy in the arena.
 */
#include "typelib/type_text_copy.h"

#include <cstring>

#include "common/arena.h"
#include "typelib/type_text.h"

ErrorCode CopyTypeText(Arena& arena, const TYPEDESC& desc, ITypeInfo* typeInfo, TrailingBlank blank, char** out) {
  const char* text = TypeDescText(&desc, typeInfo);
  size_t length = std::strlen(text);
  size_t extra = blank == TrailingBlank::Yes ? 1 : 0;
  auto* copy = static_cast<char*>(arena.Allocate(length + extra + 1, 1));
  // On this path *out keeps its earlier value.
  if (!copy) return ERR_NO_MEMORY;
  std::memcpy(copy, text, length);
  if (extra) copy[length] = ' ';
  *out = copy;
  return ERR_NONE;
}
