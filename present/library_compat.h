#pragma once
// Implemented in present/library_compat.cpp.
// Does a new version of a type library break the programs built against the old one? COM's
// rule: an identity (LIBID, IID, DIID, CLSID) that stays keeps its layout, dispatch ids and
// signatures for ever. Each difference of two full reads is classed by whom it breaks.
#include <string>
#include <vector>

#include "typelib/full_library.h"

enum class CompatClass {
  Breaking,    // programs built against the old library fail
  Extends,     // an interface gains methods after its last: callers work, implementers don't
  Compatible,  // programs built against the old library keep working
  Cosmetic,    // nothing a program sees: documentation, help, names of vtable parameters
};

// "breaking", "extends", "compatible", "cosmetic".
const char* CompatClassName(CompatClass kind);

struct CompatDifference {
  CompatClass kind = CompatClass::Cosmetic;
  bool byName = false;  // compatible, but callers that name members or arguments break
  // Where: the type (its old name), the member, the parameter, the field or constant; each
  // empty where it doesn't apply.
  std::string type, member, param, field;
  std::string oldValue, newValue;  // empty where the difference has none (an added member)
  bool hasOld = false, hasNew = false;
  std::string text;  // one line: the place, what changed, old -> new
};

// The differences of newer against older, in the older library's order of types and members
// (what is new after what it stands beside). Linear in types and members.
std::vector<CompatDifference> CompatibilityDifferences(const FullLibrary& older, const FullLibrary& newer);
