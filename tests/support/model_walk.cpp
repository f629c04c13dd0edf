#include "support/model_walk.h"

#include <cstring>

const DocHeader* EntryRecord(const TypeEntry& entry) {
  switch (entry.kind) {
    case TKIND_ENUM: return entry.enumInfo;
    case TKIND_RECORD: return entry.recordInfo;
    case TKIND_MODULE: return entry.moduleInfo;
    case TKIND_INTERFACE: return entry.interfaceInfo;
    case TKIND_DISPATCH: return entry.dispatchInfo;
    case TKIND_COCLASS: return entry.coclassInfo;
    case TKIND_ALIAS: return entry.aliasInfo;
    case TKIND_UNION: return entry.unionInfo;
    default: return nullptr;
  }
}

const TypeEntry* FindEntry(const LibraryInfo& info, const char* name) {
  for (const TypeEntry* entry = info.types; entry; entry = entry->next) {
    const DocHeader* record = EntryRecord(*entry);
    if (record && record->name && std::strcmp(record->name, name) == 0) return entry;
  }
  return nullptr;
}
