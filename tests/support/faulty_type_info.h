#pragma once
// Test doubles for faults and shapes that a real type library can't produce: an ITypeInfo and an ITypeLib
// that wrap real ones, pass every call through, and fail the calls that a test chooses.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "typelib/type_services.h"

struct TypeInfoFaults {
  HRESULT result = E_FAIL;      // what a failing call returns
  int varDescAt = -1;           // GetVarDesc of this index fails
  int funcDescAt = -1;          // GetFuncDesc of this index fails
  bool typeAttr = false;        // GetTypeAttr fails
  int refTypeOfImplTypeAt = -1; // GetRefTypeOfImplType of this implemented-type index fails
  int refTypeInfoAt = -1;       // GetRefTypeInfo of that implemented type's HREFTYPE fails
  // GetVarDesc of an index reports this constant in place of its own: shapes that the
  // platform's writer can't store (a VT_R8 constant reads back as DISP_E_BADVARTYPE).
  std::map<int, VARIANT> constantAt;
  // GetFuncDesc of an index reports this default value for its first parameter (which then has
  // a default and is optional): kinds that neither widl nor the platform's writer stores.
  std::map<int, VARIANT> defaultAt;
  // GetDocumentation of the type itself (MEMBERID_NIL) reports this name: a name longer than
  // the platform's writer stores.
  const wchar_t* typeName = nullptr;
  // Texts longer than the platform's writer stores (it keeps at most 255 characters of a
  // name): when set, every name, documentation string and help file that GetDocumentation and
  // GetNames hand out is text(the real one, null for none).
  std::function<std::wstring(const wchar_t* real)> text;
  // Descriptions the platform's writer can't store (one that contains itself): when set, every
  // variable's declared type, every function's return and parameter types and an alias's type
  // read as this one, which the test keeps alive.
  const TYPEDESC* declaredType = nullptr;
  // Faults of every type info that GetRefTypeInfo hands out, but implementedAt's.
  std::shared_ptr<const TypeInfoFaults> referencedFaults;
  // Every type info that GetRefTypeInfo hands out has these same faults, but implementedAt's
  // (in place of referencedFaults).
  bool referencedAlike = false;
  // Faults of the type info that GetRefTypeInfo hands out for implemented type implementedAt.
  int implementedAt = -1;
  std::shared_ptr<const TypeInfoFaults> implementedFaults;
};

struct TypeLibFaults {
  int typeInfoAt = -1;      // GetTypeInfo of this index fails
  int typeInfoTypeAt = -1;  // GetTypeInfoType of this index fails
  int strangeKindAt = -1;   // GetTypeInfoType of this index reports strangeKind
  TYPEKIND strangeKind = TKIND_MAX;
  std::map<int, TypeInfoFaults> typeInfos;  // faults of the type info handed out for an index
  std::shared_ptr<const TypeInfoFaults> otherTypeInfos;  // faults of every type info not in typeInfos
};

// Faults by name, for tables of cases.
TypeInfoFaults FailFuncDescAt(int index);
TypeInfoFaults FailVarDescAt(int index);
TypeInfoFaults FailRefTypeOfImplTypeAt(int index);
TypeInfoFaults FailRefTypeInfoAt(int index);
TypeInfoFaults FailTypeAttr(HRESULT result = E_FAIL);
TypeInfoFaults FaultyImplementedType(int index, const TypeInfoFaults& faults);

// A type info that behaves as inner, except for faults. Every type info it hands out through
// GetRefTypeInfo is wrapped too (without faults unless asked).
TypeInfoPtr MakeFaultyTypeInfo(ITypeInfo* inner, const TypeInfoFaults& faults);
TypeLibPtr MakeFaultyTypeLib(ITypeLib* inner, const TypeLibFaults& faults);

// What the doubles have handed out and not had back: live doubles, and TYPEATTRs, FUNCDESCs,
// VARDESCs and TLIBATTRs not yet released. Both are 0 once every owner has let go.
struct FaultyTally {
  long liveDoubles;
  long openDescriptions;
};
FaultyTally CountFaultyObjects();
