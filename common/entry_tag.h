#pragma once
// Header only.
#include <cstdint>

// The first field of every record that a tree line can carry, which alone tells its kind: the
// type library model's records (their TYPEKIND for the eight kinds of type) and the upper
// tree's probed interfaces.
enum EntryTag : int32_t {
  TAG_ENUM = 0,
  TAG_RECORD = 1,
  TAG_MODULE = 2,
  TAG_INTERFACE = 3,
  TAG_DISPATCH = 4,
  TAG_COCLASS = 5,
  TAG_ALIAS = 6,
  TAG_UNION = 7,
  TAG_FUNCTION = 9,
  TAG_PROPERTY = 10,
  TAG_VARIABLE = 11,
  TAG_PROBED_INTERFACE = 12,
};
