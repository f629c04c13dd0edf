#pragma once
// Implemented in discovery/pe_imports.cpp.
#include <string>
#include <vector>

#include "discovery/pe_image.h"

// The DLLs the image's import table names, in its order, as written.
std::vector<std::string> ImportedDlls(const PeImage& image);
// The DLLs its delay-load import table names: the loader loads them at their first call.
std::vector<std::string> DelayImportedDlls(const PeImage& image);
