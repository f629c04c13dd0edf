#pragma once
// What Wine writes to standard error for this program and for the programs it starts (its
// debug channels' lines, each led by the writing thread's id in hex), as tools/wine-start.sh
// keeps it: in a file that WINE_START_ERRORS names. Elsewhere nothing is kept.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// How much the file holds now, so that what a program started later writes can be read from
// there on; nothing when no file is kept.
std::optional<ULONGLONG> WineOutputSize();

// The lines that the thread wrote from offset on, without the thread's id.
std::vector<std::string> WineOutputOfThread(ULONGLONG offset, DWORD threadId);
