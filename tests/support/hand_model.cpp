/*
 * Builds model records straight from a test's arguments, with no type library behind them. Each
 * builder takes its record from the arena, fills in the fields and chains the children it is given
 * through their own next pointers. A test therefore works from the leaves up: members, parameters
 * and functions first, then the infos that hold them, then a type entry around each info, and last
 * the library over the entries.
 */
#include "support/hand_model.h"

namespace {

// Links the nodes through next in the order given; returns the head.
template <class T>
T* Link(std::initializer_list<T*> nodes) {
  T* head = nullptr;
  // tail is the slot to fill next: head at first, then the next field of the node just linked, so
  // an empty list needs no special case and gives null. As next lives in the node, linking a node
  // into a second list would rewrite the first.
  T** tail = &head;
  for (T* node : nodes) {
    *tail = node;
    tail = &node->next;
  }
  *tail = nullptr;
  return head;
}

}  // namespace

MemberEntry* HandModel::Member(const std::string& name, int32_t value, uint32_t varType, const char* typeText) {
  auto* member = Record<MemberEntry>(TAG_VARIABLE, name);
  member->value = value;
  member->varType = varType;
  if (typeText) member->typeText = Text(typeText);
  return member;
}

VarListInfo* HandModel::VarList(EntryTag tag, const std::string& name, std::initializer_list<MemberEntry*> members) {
  auto* info = Record<VarListInfo>(tag, name);
  info->count = static_cast<int32_t>(members.size());
  info->members = Link(members);
  return info;
}

AliasInfo* HandModel::Alias(const std::string& name, const std::string& aliasedType) {
  auto* info = Record<AliasInfo>(TAG_ALIAS, name);
  info->aliasedType = Text(aliasedType);
  info->guid = kTestGuid;
  return info;
}

ParamEntry* HandModel::Param(const std::string& name, uint32_t varType, uint16_t flags, const char* typeText) {
  auto* param = arena_->New<ParamEntry>();
  param->name = Text(name);
  param->varType = varType;
  param->flags = flags;
  if (typeText) param->typeText = Text(typeText);
  return param;
}

FunctionEntry* HandModel::Function(const std::string& name, std::initializer_list<ParamEntry*> params) {
  auto* function = Record<FunctionEntry>(TAG_FUNCTION, name);
  // These kinds also hold for functions passed to Dispatch, unless the test changes them.
  function->funcKind = FUNC_PUREVIRTUAL;
  function->invokeKind = INVOKE_FUNC;
  function->returnVarType = VT_HRESULT;
  function->paramCount = static_cast<int16_t>(params.size());
  function->params = Link(params);
  return function;
}

PropertyEntry* HandModel::Property(const std::string& name, VARTYPE varType, const char* typeText) {
  auto* property = Record<PropertyEntry>(TAG_PROPERTY, name);
  property->varType = varType;
  if (typeText) property->typeText = Text(typeText);
  return property;
}

InterfaceInfo* HandModel::Interface(const std::string& name, std::initializer_list<FunctionEntry*> functions,
                                    bool inherited) {
  auto* info = Record<InterfaceInfo>(TAG_INTERFACE, name);
  info->functionCount = static_cast<int32_t>(functions.size());
  info->functions = Link(functions);
  info->inherited = inherited;
  return info;
}

DispatchInfo* HandModel::Dispatch(const std::string& name, std::initializer_list<FunctionEntry*> functions,
                                  std::initializer_list<PropertyEntry*> properties, bool inherited) {
  auto* info = Record<DispatchInfo>(TAG_DISPATCH, name);
  info->guid = kTestGuid;
  info->functionCount = static_cast<int32_t>(functions.size());
  info->functions = Link(functions);
  info->propertyCount = static_cast<int32_t>(properties.size());
  info->properties = Link(properties);
  // Set to 1 whatever the lists hold; the function and property counts come from the lists.
  info->interfaceCount = 1;
  info->inherited = inherited;
  return info;
}

CoClassInfo* HandModel::CoClass(const std::string& name, InterfaceInfo* implemented,
                                std::initializer_list<DispatchInfo*> dispatches) {
  auto* info = Record<CoClassInfo>(TAG_COCLASS, name);
  info->guid = kTestGuid;
  info->interfaceInfo = implemented;
  info->dispatches = Link(dispatches);
  return info;
}

TypeEntry* HandModel::Type(VarListInfo* info) {
  auto* entry = arena_->New<TypeEntry>();
  // The tag doubles as the entry's kind here, while the overloads below write a TKIND constant.
  // Code that reads an entry must pick the pointer that belongs to its kind, so the switch sets
  // just that one.
  entry->kind = info->tag;
  switch (info->tag) {
    case TAG_ENUM: entry->enumInfo = info; break;
    case TAG_RECORD: entry->recordInfo = info; break;
    case TAG_MODULE: entry->moduleInfo = info; break;
    // Takes a union and also a record with some other tag.
    default: entry->unionInfo = info; break;
  }
  return entry;
}

TypeEntry* HandModel::Type(AliasInfo* info) {
  auto* entry = arena_->New<TypeEntry>();
  entry->kind = TKIND_ALIAS;
  entry->aliasInfo = info;
  return entry;
}

TypeEntry* HandModel::Type(InterfaceInfo* info) {
  auto* entry = arena_->New<TypeEntry>();
  entry->kind = TKIND_INTERFACE;
  entry->interfaceInfo = info;
  return entry;
}

TypeEntry* HandModel::Type(DispatchInfo* info) {
  auto* entry = arena_->New<TypeEntry>();
  entry->kind = TKIND_DISPATCH;
  entry->dispatchInfo = info;
  return entry;
}

TypeEntry* HandModel::Type(CoClassInfo* info) {
  auto* entry = arena_->New<TypeEntry>();
  entry->kind = TKIND_COCLASS;
  entry->coclassInfo = info;
  return entry;
}

TypeEntry* HandModel::OddType(int32_t kind) {
  auto* entry = arena_->New<TypeEntry>();
  // No info pointer is set, so a reader must cope with the kind alone.
  entry->kind = kind;
  return entry;
}

LibraryInfo HandModel::Library(const std::string& name, std::initializer_list<TypeEntry*> types) {
  // Zeroes what isn't set below, such as the minor version. The summary is returned by value, but
  // its texts and entries still point into the arena, so the model must outlive it unless
  // GiveArena has handed the arena on.
  LibraryInfo info{};
  info.name = Text(name);
  info.docString = Text("<none>");
  info.helpFile = Text("<none>");
  info.serverFile = Text("C:\\controls\\" + name + ".ocx");
  info.clsid = kTestGuid;
  info.libAttr.syskind = SYS_WIN32;
  info.libAttr.wMajorVerNum = 1;
  info.typeCount = static_cast<int32_t>(types.size());
  info.types = Link(types);
  return info;
}
