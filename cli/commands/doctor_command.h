#pragma once
// Implemented in cli/commands/doctor_command.cpp.
#include <string>

#include "cli/output/output.h"

struct DoctorCommandOptions {
  std::wstring target;
  std::string view = "both";  // "32", "64" or "both"
  bool create = false;
  bool ownRegistration = false;  // --own-registration (implies create)
  double timeoutSeconds = 10;
  bool json = false;
};

// `doctor`: why the hosts of each view can or can't create the target's class, step by step,
// with the remedy. Exit codes: 0 when no step of an asked view failed, 3 when one did, 1 when the
// target names no class and no server, 2 for a usage error.
int RunDoctor(const DoctorCommandOptions& options, Output& out, Output& err);
