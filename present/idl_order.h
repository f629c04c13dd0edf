#pragma once
// Implemented in present/idl_order.cpp.
// What IDL's order of declarations rests on: which types a type refers to and how, and an
// order of a set of types in which each comes after the types it needs whole.
#include <vector>

#include "typelib/full_library.h"

// Whether IDL needs a referenced type declared whole before the reference, or a forward
// declaration will do (a pointer to a structure, any use of an interface or coclass).
enum class Need { kWhole, kForward };

struct Reference {
  const FullTypeRef* ref;
  bool pointer;  // through a pointer
  bool base;     // the interface that an interface derives from
};

// Every type that type refers to as IDL writes it: base interface, members, parameters,
// implemented interfaces, aliased type.
std::vector<Reference> ReferencesOf(const FullTypeInfo& type);

// What a reference needs of a type of the given kind.
Need NeedOf(const Reference& reference, TYPEKIND kind);

struct DeclarationOrder {
  std::vector<int> order;    // each node once, after every node it needs (but for cycles)
  std::vector<bool> cyclic;  // a node that needs itself, directly or through others
};

// needs[i] lists the nodes that node i needs declared first. The order keeps the nodes'
// own order wherever their needs allow.
DeclarationOrder OrderDeclarations(const std::vector<std::vector<int>>& needs);
