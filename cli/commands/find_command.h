#pragma once
// Implemented in cli/commands/find_command.cpp.
#include <optional>
#include <string>

#include "cli/output/output.h"

struct FindOptions {
  std::wstring pattern;
  bool json = false;
  std::optional<int> view;  // 32 or 64; this program's own when not given
  std::optional<unsigned> jobs;  // sweeps at once; DefaultJobs() when not given
  bool quiet = false;            // no progress on a console
};

// `find PATTERN`: the types, members, parameters and constants of every registered library and
// every control's server library (each file once) whose name matches, or the types of a braced
// GUID. The exit code: 0 when something matches, 1 when nothing does, 2 for a usage error.
int RunFind(const FindOptions& options, Output& out, Output& err);
