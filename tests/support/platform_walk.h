#pragma once
// What any reader of a type library must ask the platform for: every type info, TYPEATTR,
// FUNCDESC, VARDESC, name and documentation string, the names of the user-defined types that
// the descriptions refer to, and the types that each type implements.
#include <windows.h>

// The number of members seen, or -1 when the file holds no library.
long WalkLibrary(const wchar_t* path);
