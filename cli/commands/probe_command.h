#pragma once
// Implemented in cli/commands/probe_command.cpp.
#include <string>

#include "cli/output/output.h"

struct ProbeOptions {
  std::wstring target;
  bool json = false;
  double timeoutSeconds = 10;
};

// `probe`: the interfaces an instance of the target answers to, as the dialog's probed children
// show them. The instance is made in a worker process, so a control that crashes or hangs
// gives an error, not a dead or hung console. The exit code: 0, or 1.
int RunProbe(const ProbeOptions& options, Output& out, Output& err);
