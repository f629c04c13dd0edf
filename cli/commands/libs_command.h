#pragma once
// Implemented in cli/commands/libs_command.cpp.
#include <optional>

#include "cli/output/output.h"

struct LibsOptions {
  bool check = false;
  bool json = false;
  bool csv = false;
  std::optional<int> view;  // 32 or 64: whose path --check loads; this program's own when not given
  std::optional<unsigned> jobs;  // sweeps at once for --check; DefaultJobs() when not given
  bool quiet = false;            // no progress on a console
};

// `libs`: every type library registered under HKCR\TypeLib, as text, CSV or JSON on out. The
// exit code: 0; 1 when the view doesn't exist; with check, 3 when some library doesn't load or
// a registered file doesn't exist.
int RunLibs(const LibsOptions& options, Output& out, Output& err);
