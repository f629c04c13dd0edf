#pragma once
// Implemented in typelib/doc_header.cpp (FillDocHeader); the rest are plain records.
// The model of the one loaded type library: plain records linked by `next`, every text a
// narrow copy owned by the model's arena. A record that a tree line can carry begins with
// the DocHeader fields, so its tag alone tells its kind.
#include <windows.h>
#include <oaidl.h>

#include <cstdint>

#include "common/entry_tag.h"
#include "common/error_codes.h"

class Arena;

struct DocHeader {
  int32_t tag;
  char* name;
  char* docString;
  char* helpFile;
  uint32_t helpContext;
};

// One variable of an enum, structure, module or union.
struct MemberEntry : DocHeader {
  uint32_t varType;
  char* typeText;  // set for varType 26..29 only
  int32_t value;
  VARIANT constant;  // shallow copy, used only while the reader runs
  MemberEntry* next;
};

// An enum, structure, module or union; guid is filled for a union only.
struct VarListInfo : DocHeader {
  int32_t count;
  MemberEntry* members;
  GUID guid;
};

struct AliasInfo : DocHeader {
  char* aliasedType;
  GUID guid;
};

struct ParamEntry {
  char* name;
  uint32_t varType;
  char* typeText;  // set for varType 26..29 only, with one blank appended
  uint16_t flags;  // the ELEMDESC's wParamFlags (PARAMFLAG_*)
  ParamEntry* next;
};

struct FunctionEntry : DocHeader {
  uint32_t funcKind;
  uint32_t invokeKind;
  int16_t paramCount;
  int16_t optionalParamCount;
  int32_t memberId;
  VARTYPE returnVarType;
  char* returnTypeText;  // set for returnVarType 26..29 only, with one blank appended
  ParamEntry* params;
  FunctionEntry* next;
};

struct PropertyEntry : DocHeader {
  char* typeText;  // set for varType 26..29 only, with one blank appended
  VARTYPE varType;
  PropertyEntry* next;
};

struct InterfaceInfo : DocHeader {
  int32_t functionCount;
  uint32_t inherited;
  FunctionEntry* functions;
};

struct DispatchInfo : DocHeader {
  GUID guid;
  int32_t functionCount;
  int32_t interfaceCount;
  int32_t propertyCount;
  FunctionEntry* functions;
  PropertyEntry* properties;
  InterfaceInfo* dualInterface;
  uint32_t inherited;
  DispatchInfo* next;
};

struct CoClassInfo : DocHeader {
  GUID guid;
  DispatchInfo* dispatches;
  InterfaceInfo* interfaceInfo;
};

struct TypeEntry {
  int32_t kind;
  VarListInfo* enumInfo;
  VarListInfo* moduleInfo;
  VarListInfo* recordInfo;
  VarListInfo* unionInfo;
  AliasInfo* aliasInfo;
  InterfaceInfo* interfaceInfo;
  DispatchInfo* dispatchInfo;
  CoClassInfo* coclassInfo;
  TypeEntry* next;
};

struct LibraryInfo {
  int32_t typeCount;
  char* name;
  char* docString;
  char* helpFile;
  uint32_t helpContext;
  char* serverFile;
  CLSID clsid;
  HICON icon;
  TLIBATTR libAttr;
  TypeEntry* types;
  Arena* arena;  // owns every record and text reached from here
};

// Fills name, docString, helpFile and helpContext from the documentation of memberId
// (MEMBERID_NIL for the type itself). Leaves the header alone when the platform has none.
// ERR_NONE, or ERR_NO_MEMORY.
ErrorCode FillDocHeader(Arena& arena, ITypeInfo* typeInfo, DocHeader* header, MEMBERID memberId);
