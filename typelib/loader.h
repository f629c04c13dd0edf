#pragma once
#include "typelib/model.h"

// Drops the previous model and loads the type library of the control's server file into info,
// without registering it. 0, or a negative error code; on failure info holds what was read.
int LoadLibraryInfo(const CLSID* clsid, LibraryInfo& info);

// The same for a file named directly, with no control behind it: clsid stays zero and no icon
// is taken. Serves tools and tests that read libraries without a registered class.
int LoadLibraryFile(const char* path, LibraryInfo& info);

// Walks the library's type infos into the entry list that begins at first. 0 or an error code.
int ReadTypeInfos(Arena& arena, ITypeLib* library, TypeEntry* first, int count);
