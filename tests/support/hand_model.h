#pragma once
// Model records built by hand, for tests of the tree and the reports. Every record and text
// lives in the model's own arena; lists are linked in the order given, counts match them.
#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "common/arena.h"
#include "typelib/model.h"

class HandModel {
 public:
  HandModel() : arena_(std::make_unique<Arena>()) {}

  char* Text(const std::string& text) { return arena_->CopyText(text.c_str()); }

  // A record of type T with its tag and name; docString and helpFile "<none>", helpContext 0.
  template <class T>
  T* Record(EntryTag tag, const std::string& name) {
    T* record = arena_->New<T>();
    record->tag = tag;
    record->name = Text(name);
    record->docString = Text("<none>");
    record->helpFile = Text("<none>");
    return record;
  }

  MemberEntry* Member(const std::string& name, int32_t value, uint32_t varType = VT_I4, const char* typeText = nullptr);
  VarListInfo* VarList(EntryTag tag, const std::string& name, std::initializer_list<MemberEntry*> members = {});
  AliasInfo* Alias(const std::string& name, const std::string& aliasedType);

  ParamEntry* Param(const std::string& name, uint32_t varType, uint16_t flags = PARAMFLAG_FIN,
                    const char* typeText = nullptr);
  // A function returning HRESULT, invoked as a plain function, of the given parameters.
  FunctionEntry* Function(const std::string& name, std::initializer_list<ParamEntry*> params = {});
  PropertyEntry* Property(const std::string& name, VARTYPE varType = VT_I4, const char* typeText = nullptr);

  InterfaceInfo* Interface(const std::string& name, std::initializer_list<FunctionEntry*> functions = {},
                           bool inherited = false);
  DispatchInfo* Dispatch(const std::string& name, std::initializer_list<FunctionEntry*> functions = {},
                         std::initializer_list<PropertyEntry*> properties = {}, bool inherited = false);
  CoClassInfo* CoClass(const std::string& name, InterfaceInfo* implemented,
                       std::initializer_list<DispatchInfo*> dispatches = {});

  // One type entry, its kind taken from the record.
  TypeEntry* Type(VarListInfo* info);
  TypeEntry* Type(AliasInfo* info);
  TypeEntry* Type(InterfaceInfo* info);
  TypeEntry* Type(DispatchInfo* info);
  TypeEntry* Type(CoClassInfo* info);
  // An entry of a kind without a record.
  TypeEntry* OddType(int32_t kind);

  // A library summary over the types, in the order given; its arena stays with this model.
  LibraryInfo Library(const std::string& name, std::initializer_list<TypeEntry*> types);

  Arena& arena() { return *arena_; }
  // Hands the arena, and with it every record, to a library summary that will own it.
  Arena* GiveArena() { return arena_.release(); }

 private:
  std::unique_ptr<Arena> arena_;
};

// A GUID fixed for tests.
constexpr GUID kTestGuid = {0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
constexpr const char* kTestGuidText = "{12345678-9ABC-DEF0-0123-456789ABCDEF}";
