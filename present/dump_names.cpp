/*
 * Searches a table from the top in either direction; the first matching row wins, and names are
 * compared case-sensitively.
 */
#include "present/dump_names.h"

const char* DumpNameOf(std::span<const DumpName> names, unsigned value) {
  for (const DumpName& row : names)
    if (row.value == value) return row.name;
  return nullptr;
}

std::optional<unsigned> DumpValueOf(std::span<const DumpName> names, std::string_view name) {
  for (const DumpName& row : names)
    if (name == row.name) return row.value;
  return std::nullopt;
}
