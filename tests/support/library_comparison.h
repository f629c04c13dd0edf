#pragma once
// Whether a library that IDL was compiled back into is the library the IDL was written from:
// the same types (matched by GUID, or by name for a type without one), in the same order
// wherever the original's order is itself one that declares each type before it is used, with
// the same names, GUIDs, kinds, flags, members in order, member ids, invoke kinds, parameter
// types and flags, constant values, default values, custom data, documentation and syskind.
#include <set>
#include <string>
#include <vector>

#include "typelib/full_library.h"

struct LibraryComparison {
  std::vector<std::string> differences;
  // What the compiler can't keep, each named once: the comparison expects those as the compiler
  // leaves them and compares the rest.
  std::set<std::string> allowances;
};

// Allowances by name.
extern const char* const kAllowLibraryHelpContext;
extern const char* const kAllowModuleConstants;
extern const char* const kAllowImportedNames;
extern const char* const kAllowEntryNames;
extern const char* const kAllowTextsOutsideAscii;
extern const char* const kAllowUnresolvedReferences;
extern const char* const kAllowSecondNames;
extern const char* const kAllowOwnLayout;
extern const char* const kAllowEnumConstantType;
extern const char* const kAllowUntakenAttributes;
extern const char* const kAllowCallingConventions;
extern const char* const kAllowBasesThatAreNoInterfaces;
extern const char* const kAllowCompilerStamps;
extern const char* const kAllowCustomNumbers;
extern const char* const kAllowUntakenCustomData;

LibraryComparison CompareLibraries(const FullLibrary& original, const FullLibrary& copy);

// The types whose place in the original isn't one in which IDL can declare them: those that a
// type before them refers to, and what those need whole. The others keep their order.
std::vector<bool> TypesOutOfDeclarationOrder(const FullLibrary& library);
