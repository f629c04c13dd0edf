#pragma once
// Plain records, filled by typelib/full_reader.cpp.
// A type library read in full, as IDL needs it: every flag, default value, array bound, name and
// implemented type. Texts are UTF-8, converted from the platform's UTF-16, so nothing is lost to
// the ANSI code page. Unlike the dialog's model, nothing here is cut to fit a tree or a report.
#include <windows.h>
// After windows.h, which it needs.
#include <oaidl.h>

#include <cstdint>
#include <string>
#include <vector>

// The documentation of a library, a type or a member.
struct FullDoc {
  std::string docString;
  std::string helpFile;
  DWORD helpContext = 0;
  DWORD helpStringContext = 0;
};

// A value: a constant, a parameter's default or custom data. Integers of every width (and
// VT_BOOL, VT_ERROR, VT_CY's scaled units, and the number a library stores as the default of a
// VARIANT* parameter, with vt VT_VARIANT) are kept in integer, VT_R4, VT_R8 and VT_DATE in
// real, VT_BSTR in text, VT_DECIMAL in text as its exact decimal ("-12.5"). VT_DISPATCH and
// VT_UNKNOWN are kept only as null pointers (integer 0). A variant the reader can't represent
// keeps its vt with supported false.
struct FullValue {
  VARTYPE vt = VT_EMPTY;
  int64_t integer = 0;
  double real = 0;
  std::string text;
  bool supported = true;
};

// One item of custom data: a GUID and the value the library keeps under it.
struct FullCustom {
  GUID guid{};
  FullValue value;
};
using FullCustomData = std::vector<FullCustom>;

// A user-defined type that a description refers to.
struct FullTypeRef {
  std::string name;  // empty when the platform could not resolve the reference
  GUID guid{};
  TYPEKIND kind = TKIND_MAX;
  WORD flags = 0;          // its TYPEFLAG_*: tells a dual interface from a dispinterface
  int localIndex = -1;     // its index in this library, or -1
  int importIndex = -1;    // its library among FullLibrary::imports, or -1
  int externalIndex = -1;  // the type among FullLibrary::externals, or -1
};

// One step of a composite type description, outermost first: "pointer to", "safe array of",
// "fixed array of" (with its bounds).
struct FullTypeStep {
  VARTYPE vt = VT_EMPTY;  // VT_PTR, VT_SAFEARRAY or VT_CARRAY
  std::vector<SAFEARRAYBOUND> bounds;
};

// A whole type description, flattened: steps, then the element type (a plain VARTYPE, or
// VT_USERDEFINED with its reference). cut is set when the description nested deeper than the
// reader follows.
struct FullType {
  std::vector<FullTypeStep> steps;
  VARTYPE vt = VT_EMPTY;
  FullTypeRef ref;
  bool cut = false;
};

struct FullParam {
  std::string name;  // may be empty (the value of a property put has none)
  FullType type;
  USHORT flags = 0;  // PARAMFLAG_*
  bool hasDefault = false;
  FullValue defaultValue;
  FullCustomData custom;
};

struct FullFunc {
  std::string name;
  MEMBERID memberId = MEMBERID_NIL;
  FUNCKIND funcKind = FUNC_PUREVIRTUAL;
  INVOKEKIND invokeKind = INVOKE_FUNC;
  CALLCONV callConv = CC_STDCALL;
  WORD flags = 0;  // FUNCFLAG_*
  SHORT vtableOffset = 0;
  SHORT optionalCount = 0;  // cParamsOpt; -1 marks a vararg function
  FullType result;
  std::vector<FullParam> params;
  FullDoc doc;
  // A module function's entry point: by name, or by ordinal when entryName is empty.
  bool hasEntry = false;
  std::string dllName;
  std::string entryName;
  WORD entryOrdinal = 0;
  FullCustomData custom;
};

struct FullVar {
  std::string name;
  MEMBERID memberId = MEMBERID_NIL;
  VARKIND varKind = VAR_PERINSTANCE;
  WORD flags = 0;  // VARFLAG_*
  FullType type;
  FullValue value;   // VAR_CONST only
  ULONG offset = 0;  // VAR_PERINSTANCE only: the field's offset in the instance
  FullDoc doc;
  FullCustomData custom;
};

// A type that a type implements or derives from, with its IMPLTYPEFLAGS.
struct FullImpl {
  FullTypeRef ref;
  INT flags = 0;
  FullCustomData custom;
};

// The functions of one view of a type and what it derives from. A dual interface has two: the
// dispatch view that its type info itself describes and the vtable interface behind it.
struct FullView {
  FullCustomData custom;  // of the type info itself
  WORD typeFlags = 0;
  WORD vtableSize = 0;  // cbSizeVft
  std::vector<FullImpl> impls;
  std::vector<FullFunc> funcs;
};

struct FullTypeInfo {
  std::string name;
  GUID guid{};
  TYPEKIND kind = TKIND_MAX;
  WORD flags = 0;  // TYPEFLAG_*
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  LCID lcid = 0;
  WORD alignment = 0;      // cbAlignment
  ULONG instanceSize = 0;  // cbSizeInstance
  FullDoc doc;
  FullView view;  // functions, implemented types, vtable size, custom data
  std::vector<FullVar> vars;
  FullType aliased;               // TKIND_ALIAS only
  bool hasDualInterface = false;  // a dual dispinterface: dualInterface is its vtable view
  FullView dualInterface;
  std::string dllName;                // TKIND_MODULE: the DLL that its entry points name
  int importIndex = -1;               // a type of another library: that library among the imports
  std::vector<std::string> problems;  // what the reader could not read of this type
};

// Another library that the types refer to.
struct FullImport {
  std::string name;
  GUID guid{};
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  LCID lcid = 0;
  std::string fileName;                // for importlib: the file's name without its folder, "" when unknown
  std::string path;                    // its full path, "" when unknown
  std::vector<std::string> typeNames;  // the names of all its types
};

struct FullLibrary {
  std::string name;
  GUID guid{};
  LCID lcid = 0;
  SYSKIND sysKind = SYS_WIN32;
  // The pointer size of the process that read it: the platform gives vtable offsets in the
  // reader's slots, whatever the library's platform.
  unsigned readerPointerSize = sizeof(void*);
  WORD majorVersion = 0;
  WORD minorVersion = 0;
  WORD flags = 0;  // LIBFLAG_*
  FullDoc doc;
  std::string helpStringDll;
  FullCustomData custom;
  std::vector<FullTypeInfo> types;
  std::vector<FullImport> imports;
  // The types of other libraries that this library's types refer to, and the types that those
  // refer to in turn, so that each can be declared where this library is written out.
  std::vector<FullTypeInfo> externals;
  std::vector<std::string> problems;  // what the reader could not read of the library itself
};
