#pragma once
// Implemented in cli/commands/show_command.cpp.
#include <string>

#include "cli/output/output.h"

struct ShowOptions {
  std::wstring target;
  bool reports = false;
  bool json = false;
};

// `show`: the target's library as text or JSON on out; errors on err. The exit code: 0, or 1
// when the target is not found or its library fails to load.
int RunShow(const ShowOptions& options, Output& out, Output& err);
