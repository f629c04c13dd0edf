#pragma once
// Implemented in cli/commands/diff_command.cpp.
#include <string>

#include "cli/output/output.h"

struct DiffOptions {
  std::wstring before;  // the files of two saved `list --json` outputs
  std::wstring after;
  bool json = false;
};

// `diff`: the controls added, removed and changed from one saved list to the other, as text or
// JSON on out. The exit code, as diff tools have it: 0 when the lists are equal, 1 when they
// differ, 2 when a file can't be read or is not a saved list (the reason on err).
int RunDiff(const DiffOptions& options, Output& out, Output& err);
