#pragma once
// Implemented in present/idl_text.cpp.
// The small texts of IDL: string literals, keywords, GUIDs, values and type declarations.
#include <windows.h>

#include <string>
#include <string_view>

#include "typelib/full_library.h"

// text (UTF-8) as an IDL string literal, in quotes, with backslashes and quotes escaped and
// control characters written as C escapes.
std::string IdlString(std::string_view text);

// True for a word that IDL reserves and has no way to escape: a name spelled so can't be
// declared in IDL as it stands.
bool IsIdlKeyword(std::string_view name);

// A GUID as IDL's uuid attribute takes it: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::string IdlGuid(const GUID& guid);

bool IsNullGuid(const GUID& guid);

// True for the variant types of integers (VT_BOOL, VT_ERROR and VT_HRESULT among them), whose
// values FullValue keeps in integer as they are.
bool IsIntegerKind(VARTYPE vt);

// A value as an IDL literal, or "" when IDL has no literal for it.
std::string IdlValue(const FullValue& value);

// A parameter's default value as the literal that IDL compilers take on its type, or "" when
// IDL has none. A null interface pointer is 0; a VARIANT's default is the literal of what it
// holds.
std::string IdlDefaultValue(const FullParam& param);

// The argument of a custom attribute that widl writes back as the same value ("text", 12,
// 0xffffffff for -1 as a long: it writes every number as a long and takes no minus sign), or
// "" when it writes none for the value: numbers of other widths are kept as longs, others not
// at all. (MIDL takes IdlValue's literal for any value.)
std::string WidlCustomValue(const FullValue& value);

// The custom data that IDL compilers stamp a library with (when, by which version), which the
// compiler of the IDL writes anew.
bool IsCompilerStamp(const GUID& guid);

// The IDL name of a VARTYPE that needs no declaration of its own ("long", "BSTR", "IUnknown*"),
// or "" for one that IDL can't name.
const char* IdlBaseTypeName(VARTYPE vt);

// Why IDL can't declare the type, or "" when it can.
std::string WhyUndeclarable(const FullType& type);

// A declaration of name with the given type ("SAFEARRAY(BSTR)* names", "long tenLongs[10]"),
// or, when IDL can't express the type, "" with the reason in *why. tag, when given ("struct",
// "union"), names the user-defined type by its tag ("struct Node* next"), as IDL must before the
// typedef of its name; after that, only the name will do.
std::string IdlDeclaration(const FullType& type, std::string_view name, const char* tag, std::string* why);

// IdlDeclaration appended to out, for a type that IDL can declare.
void AppendIdlDeclaration(std::string& out, const FullType& type, std::string_view name, const char* tag);

// The keyword of a calling convention ("__stdcall"), or null for one IDL has none for.
const char* IdlCallConv(CALLCONV callConv);

// Why IDL can't declare a function (its result, a parameter's type or default value, its
// calling convention), or "" when it can.
std::string WhyUndeclarable(const FullFunc& func);

// Why IDL can't declare a variable of a type of the given kind (its type; an enum's or a
// module's constant value), or "" when it can.
std::string WhyUndeclarable(const FullVar& var, TYPEKIND owner);
