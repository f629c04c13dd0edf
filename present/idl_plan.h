#pragma once
// Implemented in present/idl_plan.cpp.
// Where the IDL of a library declares each type, its own and the other libraries' that it
// refers to, and in which order.
//
// The compiler adds the library block's types in their order, but a type that something
// refers to before its place when it meets the reference; a type declared outside the block
// only then; and a type whose name it finds in an imported library it takes from there. So a
// type that something before it needs whole is declared outside the block where it can be, and
// the compiler adds it where the original has it, as it adds a type that is pointed to early
// (declared forward) where the original has it. The other libraries' types are declared
// outside the block too, and found in their libraries; one that shares its name with a type of
// this library is left to that one, as IDL has one name space for types.
#include <map>
#include <string>
#include <vector>

#include "typelib/full_library.h"

struct IdlPlan {
  struct Node {
    const FullTypeInfo* type;
    bool external;  // another library's
  };
  std::vector<Node> nodes;                // the library's types by their index, then the other libraries'
  std::vector<bool> outside;              // declared outside the library block
  std::vector<int> shadow;                // for another library's type, the type of its name that stands for it, or -1
  std::vector<int> dispatched;            // for a dispinterface declared as "interface X;", X's node, or -1
  std::vector<bool> cyclic;               // needs itself declared first
  std::vector<int> outsideOrder;          // the nodes declared outside the block, in their order
  std::vector<int> insideOrder;           // the nodes declared in the block, in their order
  std::vector<int> forward;               // the nodes declared forward, in their order
  std::map<std::string, int> foreignTag;  // a name this library shares with another's structure or union, to that

  // The node a reference leads to, or -1 for a type the plan doesn't know.
  int NodeOf(const FullTypeRef& ref) const;

  // Whether a declaration outside the library block names the type at node by a tag left
  // undefined: another library's structure or union that a type of this library shares the
  // name with, or that type of this library (which stays in the block). The compiler finds
  // the name in the imported library.
  bool NamedByForeignTag(int node) const;

  size_t locals = 0;  // how many of the nodes are the library's own
};

IdlPlan PlanIdl(const FullLibrary& library);

bool IsTaggedKind(TYPEKIND kind);

// The keyword that declares a type forward ("interface", "dispinterface", "coclass"), or null
// for a type that IDL can't declare forward (a structure is named by its tag until declared;
// an alias or enum can't wait).
const char* ForwardKeyword(const FullTypeInfo& type);
