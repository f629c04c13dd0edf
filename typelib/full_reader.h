#pragma once
// Implemented in typelib/full_reader.cpp.
// The second reader of a type library: everything it declares, in full, for writing it as IDL
// and for comparing two libraries, apart from the dialog's model and its readers.
#include <windows.h>
// After windows.h, which it needs.
#include <oaidl.h>

#include "common/error_codes.h"
#include "typelib/full_library.h"

// Reads the library whole into out (which is cleared first). ERR_NONE, or ERR_NO_LIB_ATTR when
// the library has no attributes; what fails below the library is kept in the problems lists,
// and reading goes on with the next member or type.
Outcome ReadFullLibrary(ITypeLib* library, FullLibrary& out);

// Loads the library of a file (a .tlb, or a module with a TYPELIB resource) without
// registering it and reads it. ERR_LOAD_LIBRARY, with the platform's HRESULT, when the
// platform can't load it.
Outcome ReadFullLibraryFile(const wchar_t* path, FullLibrary& out);
