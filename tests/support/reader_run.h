#pragma once
// Runs a reader on a type the way the loader does: a fresh record, the type's own TYPEATTR.
#include <gtest/gtest.h>

#include "common/arena.h"
#include "typelib/type_services.h"

template <class Record, class Reader>
int RunReader(Reader reader, Arena& arena, Record* record, ITypeInfo* type) {
  TypeAttrPtr attr;
  EXPECT_EQ(attr.Fetch(type), S_OK);
  if (!attr) return 1;
  return reader(arena, record, type, attr.Get());
}
