/*
 * Extracts a file's first large icon and tallies icons extracted and destroyed; the caller owns
 * the returned icon and ends it with DestroyControlIcon, which keeps the tally balanced.
 */
#include "discovery/control_icon.h"

#include <shellapi.h>

namespace {
IconTally tally;
}  // namespace

HICON ExtractControlIcon(const wchar_t* path) {
  if (!path) return nullptr;
  HICON largeHandle = nullptr;
  HICON smallHandle = nullptr;
  int count = static_cast<int>(ExtractIconExW(path, 0, &largeHandle, &smallHandle, 1));
  IconHandle largeIcon(largeHandle);
  IconHandle smallIcon(smallHandle);  // never shown: destroyed here
  // Returning early still destroys whichever handle was obtained.
  if (count <= 0 || !largeIcon) return nullptr;
  ++tally.extracted;
  return largeIcon.Release();
}

void DestroyControlIcon(HICON icon) {
  if (icon && DestroyIcon(icon)) ++tally.destroyed;
}

IconTally CountIcons() { return tally; }
