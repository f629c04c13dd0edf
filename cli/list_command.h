#pragma once
// Implemented in cli/list_command.cpp.
#include "cli/output.h"

struct ListOptions {
  bool check = false;
  bool json = false;
  bool csv = false;
};

// `list`: every control, as text, CSV or JSON on out. The exit code: 0; 1 when the catalogue
// can't be read; with check, 3 when some control failed.
int RunList(const ListOptions& options, Output& out, Output& err);
