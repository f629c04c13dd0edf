/*
 * Walks a type library model from its root and adds up two totals: the sizes of the records
 * reached and the lengths of the texts they point to. CountModelBytes follows the list of types
 * and hands each type's parts to one Counter, whose methods call one another down to members,
 * functions and parameters. The walk only reads and doesn't remember what it has visited, so a
 * record or text reachable by two paths counts twice.
 */
#include "bench/model_bytes.h"

#include <cstring>

namespace {

struct Counter {
  ModelBytes bytes;

  // The terminator counts too: "abc" adds 4, an empty text 1 and a null nothing.
  void Text(const char* text) {
    if (text) bytes.texts += std::strlen(text) + 1;
  }
  void Header(const DocHeader& h) {
    Text(h.name);
    Text(h.docString);
    Text(h.helpFile);
  }
  void Members(const VarListInfo* list) {
    if (!list) return;
    bytes.records += sizeof *list;
    Header(*list);
    for (const MemberEntry* m = list->members; m; m = m->next) {
      bytes.records += sizeof *m;
      Header(*m);
      Text(m->typeText);
    }
  }
  void Functions(const FunctionEntry* f) {
    for (; f; f = f->next) {
      bytes.records += sizeof *f;
      Header(*f);
      Text(f->returnTypeText);
      for (const ParamEntry* p = f->params; p; p = p->next) {
        bytes.records += sizeof *p;
        Text(p->name);
        Text(p->typeText);
      }
    }
  }
  void Interface(const InterfaceInfo* i) {
    if (!i) return;
    bytes.records += sizeof *i;
    Header(*i);
    Functions(i->functions);
  }
  void Dispatch(const DispatchInfo* d) {
    for (; d; d = d->next) {
      bytes.records += sizeof *d;
      Header(*d);
      Functions(d->functions);
      for (const PropertyEntry* p = d->properties; p; p = p->next) {
        bytes.records += sizeof *p;
        Header(*p);
        Text(p->typeText);
      }
      Interface(d->dualInterface);
    }
  }
};

}  // namespace

ModelBytes CountModelBytes(const LibraryInfo& info) {
  // The LibraryInfo's own size isn't added to records; only its texts and what hangs from it
  // count.
  Counter c;
  c.Text(info.name);
  c.Text(info.docString);
  c.Text(info.helpFile);
  c.Text(info.serverFile);
  for (const TypeEntry* t = info.types; t; t = t->next) {
    c.bytes.records += sizeof *t;
    // A null list adds nothing, so a type needs no test of which kind it is.
    c.Members(t->enumInfo);
    c.Members(t->moduleInfo);
    c.Members(t->recordInfo);
    c.Members(t->unionInfo);
    if (t->aliasInfo) {
      c.bytes.records += sizeof *t->aliasInfo;
      c.Header(*t->aliasInfo);
      c.Text(t->aliasInfo->aliasedType);
    }
    c.Interface(t->interfaceInfo);
    c.Dispatch(t->dispatchInfo);
    if (const CoClassInfo* co = t->coclassInfo) {
      c.bytes.records += sizeof *co;
      c.Header(*co);
      c.Interface(co->interfaceInfo);
      c.Dispatch(co->dispatches);
    }
  }
  return c.bytes;
}
