#pragma once
// Implemented in cli/commands/compat_command.cpp.
#include <string>

#include "cli/output/output.h"

struct CompatOptions {
  std::wstring older, newer;  // each a TARGET as show takes it, or a file that dump wrote
  bool json = false;
  bool strict = false;  // an interface that gains methods breaks too (its implementers)
};

// `compat`: does the newer library break programs built against the older one? Its exit
// code: 0 the same library (cosmetic differences allowed), 1 only compatible or extending
// differences, 3 some breaking one (extending too with strict), 2 an input that can't be read.
int RunCompat(const CompatOptions& options, Output& out, Output& err);
