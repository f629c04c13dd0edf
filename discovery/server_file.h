#pragma once
#include <windows.h>

// The path of the class's in-process server, in a static buffer that the next call overwrites
// (possibly the empty text), or null when the class has no InprocServer32 key.
const char* GetServerFile(const CLSID* clsid);

// The first large icon of the file, or null. The caller owns it.
HICON ExtractControlIcon(const char* path);
