#pragma once
// Every call into the platform that loading a library makes, and nothing of the program's own:
// the file's icon, the library and its summary, every type info and TYPEATTR, every FUNCDESC,
// VARDESC, name and documentation string the readers ask for, the names of the user-defined
// types that the descriptions refer to, and the types that each type implements, with the
// functions and properties the readers take from them. The same calls for the same kinds of
// type, so that a crash of the platform's own code shows here first, and the cost of the
// platform's part of a load can be measured alone.
#include <windows.h>

// The number of members seen, or -1 when the file holds no library.
long WalkLibrary(const wchar_t* path);
