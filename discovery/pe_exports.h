#pragma once
// Implemented in discovery/pe_exports.cpp.
#include "discovery/pe_image.h"

// True when the image's export table names the function (read from the file, not by loading).
bool ExportsFunction(const PeImage& image, const char* name);
