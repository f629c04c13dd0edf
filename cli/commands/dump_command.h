#pragma once
// Implemented in cli/commands/dump_command.cpp.
#include <string>

#include "cli/output/output.h"

struct DumpOptions {
  std::wstring target;
  std::wstring output;  // a file to write; empty: standard output
};

// `dump`: what the full reader reads of the target's library, as one JSON document (see
// present/library_dump.h), on out or into the output file; errors on err. The exit codes are
// idl's: 0, or 1 when the target is not found, its library fails to load or the file can't be
// written.
int RunDump(const DumpOptions& options, Output& out, Output& err);
