#pragma once
#include <cstddef>

#include "typelib/model.h"

// The bytes of a model's records and texts, counted by walking it.
struct ModelBytes {
  size_t records = 0;
  size_t texts = 0;
};
ModelBytes CountModelBytes(const LibraryInfo& info);
