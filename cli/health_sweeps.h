#pragma once
// Implemented in cli/health_sweeps.cpp.
#include <windows.h>

#include <vector>

#include "cli/worker_sweep.h"
#include "discovery/control_health.h"

// Loads each control's library as the dialog would, in a worker process that is started again
// past a library that crashed or stalled it. The first worker starts at once and finds the
// controls itself; Finish gives each row what its check found.
class ControlCheck {
 public:
  explicit ControlCheck(RegistryView view);
  void Finish(std::vector<ControlHealth>& rows);

 private:
  SweepRun sweep_;
};

// Creates each row's instance in a worker of the view's bitness (this program, or the other
// architecture's ctrlscope-cli beside it), each with the timeout, and asks it for IObjectSafety.
void ProbeControlRows(RegistryView view, std::vector<ControlHealth>& rows, DWORD timeoutMs);

// How long a library may take to load before the worker is taken for hung.
constexpr DWORD kLoadStallMs = 60000;
