#pragma once
// Implemented in cli/idl_command.cpp.
#include <string>

#include "cli/output.h"

struct IdlOptions {
  std::wstring target;
  std::wstring output;  // a file to write; empty: standard output
};

// `idl`: the target's library as IDL (UTF-8) on out or into the output file; errors on err.
// The exit code: 0, or 1 when the target is not found, its library fails to load or the file
// can't be written.
int RunIdl(const IdlOptions& options, Output& out, Output& err);
