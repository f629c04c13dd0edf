#pragma once
// Implemented in cli/workers/health_sweeps.cpp.
#include <windows.h>

#include <optional>
#include <vector>

#include "cli/workers/worker_sweep.h"
#include "discovery/control_health.h"

// Loads each control's library as the dialog would, in worker processes that are started again
// past a library that crashed or stalled them, jobs sweeps at once. The first worker of each
// sweep starts at once and finds the controls of its slice itself; Finish gives each row what
// its check found.
class ControlCheck {
 public:
  ControlCheck(RegistryView view, unsigned jobs);
  void Finish(std::vector<ControlHealth>& rows, const SweepProgress& progress = {});

 private:
  EarlySweep sweep_;
};

// Creates each row's instance in a worker of the view's bitness (this program, or the other
// architecture's ctrlscope-cli beside it), each with the timeout, and asks it for IObjectSafety;
// jobs sweeps at once.
void ProbeControlRows(RegistryView view, std::vector<ControlHealth>& rows, DWORD timeoutMs, unsigned jobs,
                      const SweepProgress& progress = {});

// Gives each row what the static steps of a host's activation find (registration, server,
// dependencies, type library registration, kill bits); each file is read once.
void CheckStaticSteps(RegistryView view, std::vector<ControlHealth>& rows);

// The other architecture's ctrlscope-cli: in the sibling folder of this program's folder named
// x86 or i686 (the 32-bit one) and x64 or x86_64 (the 64-bit one), the layouts of the release and
// of the build tree. Empty when it isn't there.
std::wstring Companion(RegistryView view);

// How long a library may take to load before the worker is taken for hung.
constexpr DWORD kLoadStallMs = 60000;
