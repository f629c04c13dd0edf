#pragma once
// Implemented in cli/commands/list_command.cpp.
#include <optional>

#include "cli/output/output.h"
#include "discovery/registry_view.h"

struct ListOptions {
  bool check = false;
  bool probe = false;
  bool json = false;
  bool csv = false;
  std::optional<int> view;  // 32 or 64; this program's own when not given
  double timeoutSeconds = 10;  // for each instance that --probe makes
  bool staticSteps = true;     // --check's static steps; off only for the benchmark's floor
  std::optional<unsigned> jobs;  // sweeps at once for --check and --probe; DefaultJobs() when not given
  bool quiet = false;            // no progress on a console
};

// `list`: every control of a registry view (32 or 64, as the command line checked), as text, CSV
// or JSON on out. The exit code: 0; 1 when the catalogue can't be read or the view doesn't
// exist; with check, 3 when some control has a problem.
int RunList(const ListOptions& options, Output& out, Output& err);
