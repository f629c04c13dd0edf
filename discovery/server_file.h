#pragma once
// Implemented in discovery/server_file.cpp.
#include <windows.h>

// The path of the class's in-process server, in a static buffer that the next call overwrites
// (possibly the empty text), or null when the class has no InprocServer32 key.
const char* GetServerFile(const CLSID* clsid);
