/*
 * Reads the target's library and writes it as JSON, passing on the exit code of whichever step
 * ends the command.
 */
#include "cli/dump_command.h"

#include "cli/exit_codes.h"
#include "cli/idl_command.h"
#include "present/library_dump.h"

int RunDump(const DumpOptions& options, Output& out, Output& err) {
  FullLibrary library;
  if (int rc = ReadTargetLibrary(options.target, library, err); rc != EXIT_OK) return rc;
  return WriteCommandOutput(LibraryDumpJson(library), options.output, out, err);
}
