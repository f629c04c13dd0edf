#pragma once
// Implemented in cli/health_sweeps.cpp.
#include <windows.h>

#include <optional>
#include <vector>

#include "cli/worker_sweep.h"
#include "discovery/control_health.h"

// Loads each control's library as the dialog would, in worker processes that are started again
// past a library that crashed or stalled them, jobs sweeps at once. With one job the first
// worker starts at once and finds the controls itself; Finish gives each row what its check
// found.
class ControlCheck {
 public:
  ControlCheck(RegistryView view, unsigned jobs);
  void Finish(std::vector<ControlHealth>& rows, const SweepProgress& progress = {});

 private:
  std::vector<std::wstring> command_;
  unsigned jobs_;
  std::optional<SweepRun> walking_;
};

// Creates each row's instance in a worker of the view's bitness (this program, or the other
// architecture's ctrlscope-cli beside it), each with the timeout, and asks it for IObjectSafety;
// jobs sweeps at once.
void ProbeControlRows(RegistryView view, std::vector<ControlHealth>& rows, DWORD timeoutMs, unsigned jobs,
                      const SweepProgress& progress = {});

// How long a library may take to load before the worker is taken for hung.
constexpr DWORD kLoadStallMs = 60000;
