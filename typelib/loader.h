#pragma once
// Implemented in typelib/loader.cpp.
#include "common/error_codes.h"
#include "typelib/model.h"

// Drops the previous model and loads the type library of the control's server file into info,
// without registering it. ERR_NONE, or a negative code (a reader's, or the platform's own
// result passed through by the coclass reader); on failure info holds what was read.
ErrorCode LoadLibraryInfo(const CLSID* clsid, LibraryInfo& info);

// The same for a file named directly, with no control behind it: clsid stays zero and no icon
// is taken, and serverFile is the path converted into the ANSI code page. Serves tools and
// tests that read libraries without a registered class; the wide form opens any path, the
// narrow one only those the ANSI code page can name.
ErrorCode LoadLibraryFile(const wchar_t* path, LibraryInfo& info);
ErrorCode LoadLibraryFile(const char* path, LibraryInfo& info);

// The same loads as an Outcome, with the platform's HRESULT beside the code where a platform
// call's failure caused it ("Could not load library (0x80029C4A)", as the console says it).
Outcome LoadLibraryInfoWithCause(const CLSID* clsid, LibraryInfo& info);
Outcome LoadLibraryFileWithCause(const wchar_t* path, LibraryInfo& info);

// Walks the library's type infos into a new entry list whose head goes to *head, one entry per
// type info in index order.
ErrorCode ReadTypeInfos(Arena& arena, ITypeLib* library, TypeEntry** head, int count);
