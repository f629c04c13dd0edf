/*
 * Walks the linked list of types and hands each one to the builder its kind selects.
 */
#include "present/library_lines.h"

#include <iterator>

namespace {

using TypeBuilder = void (*)(LineSink& sink, const TypeEntry* entry);

// Indexed by TYPEKIND.
constexpr TypeBuilder kBuilders[] = {
    AddEnumType, AddStructType, AddModuleType, AddInterfaceType,
    AddDispatchType, AddCoClassType, AddAliasType, AddUnionType,
};

}  // namespace

void BuildLibraryLines(const LibraryInfo& info, LineSink& sink) {
  for (const TypeEntry* entry = info.types; entry; entry = entry->next) {
    // Checked before indexing: with eight builders, a kind of -1 or 8 is skipped.
    if (entry->kind < 0 || entry->kind >= static_cast<int>(std::size(kBuilders))) continue;
    kBuilders[entry->kind](sink, entry);
  }
}
