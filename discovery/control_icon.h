#pragma once
// Implemented in discovery/control_icon.cpp.
#include <windows.h>

#include "common/scoped.h"

// The first large icon of the file, or null. The caller owns it; DestroyControlIcon gives it
// back.
HICON ExtractControlIcon(const wchar_t* path);
void DestroyControlIcon(HICON icon);

using ControlIcon = UniqueHandle<HICON, DestroyControlIcon>;

// Icons taken from server files, and icons destroyed, since the program started.
struct IconTally {
  long extracted;
  long destroyed;
};
IconTally CountIcons();
