#pragma once
// Implemented in typelib/target_library.cpp.
#include "common/error_codes.h"
#include "discovery/target_resolution.h"
#include "typelib/model.h"

// Loads the library of what a console command's TARGET names into info, as the dialog would.
Outcome LoadTarget(const Target& target, LibraryInfo& info);
