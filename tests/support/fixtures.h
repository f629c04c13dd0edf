#pragma once
// Finding and opening the type library fixtures that the build puts beside the test program.
#include <windows.h>
#include <oaidl.h>

#include <string>

#include "typelib/type_services.h"

// The full path of a file in the fixtures folder beside the test program.
std::wstring FixturePath(const wchar_t* file);
std::string FixturePathA(const char* file);

// The library in a fixture file (a .tlb or a DLL that carries one); fails the test if absent.
TypeLibPtr LoadFixture(const wchar_t* file);

// The type info of the library whose name is name, or null.
TypeInfoPtr FindTypeInfo(ITypeLib* library, const wchar_t* name);

// The VARDESC of the variable named name in a type, or an empty owner.
VarDescPtr FindVar(ITypeInfo* type, const wchar_t* name);

// A path in the temporary folder, unique to this process and call.
std::wstring TempFilePath(const wchar_t* stem, const wchar_t* extension);

// The bytes of a file as it stands; "" when it can't be read.
std::string FileBytes(const std::wstring& path);
