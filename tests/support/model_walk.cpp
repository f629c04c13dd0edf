/*
 * Walks the linked lists of a library model to find a type by name, hand its documented records to
 * a callback, or write the model as text. The lookup and the text pick an entry's record by its
 * kind, while the callback walk tests the pointers themselves and so reaches whichever records are
 * set. Lists are chained through next and end at null. The model is only read, and the pointers
 * handed out point into it, so they last no longer than it does.
 */
#include "support/model_walk.h"

#include <cstring>
#include <sstream>

// Gives null both for a kind without a case and for a listed kind whose record isn't set, so
// callers must check the result.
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

// Compares names exactly, case included. Entries without a record or name are skipped, and of
// several with the same name the first in list order is returned.
const TypeEntry* FindEntry(const LibraryInfo& info, const char* name) {
  for (const TypeEntry* entry = info.types; entry; entry = entry->next) {
    const DocHeader* record = EntryRecord(*entry);
    if (record && record->name && std::strcmp(record->name, name) == 0) return entry;
  }
  return nullptr;
}

namespace {

template <class Record>
void VisitList(const Record* first, const std::function<void(const DocHeader*)>& visit) {
  // The link is read after the callback returns, so the callback must not free the record it is
  // given.
  for (const Record* record = first; record; record = record->next) visit(record);
}

void VisitInterface(const InterfaceInfo* info, const std::function<void(const DocHeader*)>& visit) {
  // Null is accepted because callers pass optional pointers, such as a dispatch's dual interface,
  // unchecked.
  if (!info) return;
  visit(info);
  VisitList(info->functions, visit);
}

// Follows next itself, so a caller passes the head of a list and must not loop over it as well;
// doing both would visit later records repeatedly.
void VisitDispatches(const DispatchInfo* first, const std::function<void(const DocHeader*)>& visit) {
  for (const DispatchInfo* info = first; info; info = info->next) {
    visit(info);
    VisitList(info->functions, visit);
    VisitList(info->properties, visit);
    VisitInterface(info->dualInterface, visit);
  }
}

}  // namespace

// Visits a container before its contents, and entries in list order. Parameters are not visited. A
// coclass with no interface of its own and one dispatch that has two functions, no properties and
// no dual interface gives four visits: the coclass, the dispatch and the two functions.
void ForEachRecord(const LibraryInfo& info, const std::function<void(const DocHeader*)>& visit) {
  for (const TypeEntry* entry = info.types; entry; entry = entry->next) {
    // These four kinds share one record type, so a single loop covers them.
    for (const VarListInfo* list : {entry->enumInfo, entry->moduleInfo, entry->recordInfo, entry->unionInfo}) {
      if (!list) continue;
      visit(list);
      VisitList(list->members, visit);
    }
    if (entry->aliasInfo) visit(entry->aliasInfo);
    VisitInterface(entry->interfaceInfo, visit);
    VisitDispatches(entry->dispatchInfo, visit);
    if (const CoClassInfo* coclass = entry->coclassInfo) {
      visit(coclass);
      VisitInterface(coclass->interfaceInfo, visit);
      VisitDispatches(coclass->dispatches, visit);
    }
  }
}

namespace {

// Streaming a null char pointer is undefined, so null gets a marker, which also keeps it distinct
// from an empty string.
const char* Shown(const char* text) { return text ? text : "<null>"; }

void DescribeFunctions(std::ostringstream& out, const FunctionEntry* f, const char* indent) {
  for (; f; f = f->next) {
    // The parameter count is the stored field, not a tally of the list below, so a disagreement
    // between the two shows in the text.
    out << indent << "function " << Shown(f->name) << " id " << f->memberId << " invoke " << f->invokeKind
        << " returns " << f->returnVarType << " " << Shown(f->returnTypeText) << " params " << f->paramCount << ":";
    for (const ParamEntry* p = f->params; p; p = p->next)
      out << " " << Shown(p->name) << "/" << p->varType << "/" << Shown(p->typeText) << "/" << p->flags;
    out << "\n";
  }
}

void DescribeInterface(std::ostringstream& out, const InterfaceInfo* i, const char* indent) {
  if (!i) return;
  out << indent << "interface " << Shown(i->name) << " functions " << i->functionCount << " inherited " << i->inherited
      << "\n";
  // Functions are indented by a fixed four spaces, whatever prefix the heading line was given.
  DescribeFunctions(out, i->functions, "    ");
}

// Writes one dispatch and ignores its next link, unlike VisitDispatches. The pointer must not be
// null.
void DescribeDispatch(std::ostringstream& out, const DispatchInfo* d, const char* indent) {
  out << indent << "dispinterface " << Shown(d->name) << " functions " << d->functionCount << " interfaces "
      << d->interfaceCount << " properties " << d->propertyCount << " inherited " << d->inherited << "\n";
  DescribeFunctions(out, d->functions, "    ");
  for (const PropertyEntry* p = d->properties; p; p = p->next)
    out << "    property " << Shown(p->name) << " " << p->varType << " " << Shown(p->typeText) << "\n";
  DescribeInterface(out, d->dualInterface, "  dual ");
}

void DescribeMembers(std::ostringstream& out, const VarListInfo* v) {
  out << "  " << Shown(v->name) << " tag " << v->tag << " count " << v->count << "\n";
  for (const MemberEntry* m = v->members; m; m = m->next)
    out << "    member " << Shown(m->name) << " " << m->varType << " " << Shown(m->typeText) << " = " << m->value << "\n";
}

}  // namespace

// An entry whose kind has a case must have the matching record set, because most cases dereference
// it unchecked; only a plain interface may be null.
std::string DescribeModel(const LibraryInfo& info) {
  std::ostringstream out;
  out << "library " << Shown(info.name) << " doc " << Shown(info.docString) << " help " << Shown(info.helpFile) << " "
      << info.helpContext << " types " << info.typeCount << "\n";
  for (const TypeEntry* e = info.types; e; e = e->next) {
    out << "kind " << e->kind << "\n";
    switch (e->kind) {
      case TKIND_ENUM: DescribeMembers(out, e->enumInfo); break;
      case TKIND_RECORD: DescribeMembers(out, e->recordInfo); break;
      case TKIND_MODULE: DescribeMembers(out, e->moduleInfo); break;
      case TKIND_UNION: DescribeMembers(out, e->unionInfo); break;
      case TKIND_ALIAS: out << "  alias " << Shown(e->aliasInfo->name) << " " << Shown(e->aliasInfo->aliasedType) << "\n"; break;
      case TKIND_INTERFACE: DescribeInterface(out, e->interfaceInfo, "  "); break;
      case TKIND_DISPATCH: DescribeDispatch(out, e->dispatchInfo, "  "); break;
      case TKIND_COCLASS:
        out << "  coclass " << Shown(e->coclassInfo->name) << "\n";
        DescribeInterface(out, e->coclassInfo->interfaceInfo, "  implements ");
        // The loop is here because DescribeDispatch writes a single record.
        for (const DispatchInfo* d = e->coclassInfo->dispatches; d; d = d->next) DescribeDispatch(out, d, "  implements ");
        break;
      // Any other kind leaves just its "kind" line in the text.
      default: break;
    }
  }
  return out.str();
}
