#include "cli/commands/dump_command.h"

#include "cli/command_line/command.h"

#include "cli/output/exit_codes.h"
#include "cli/commands/idl_command.h"
#include "present/library_dump.h"

int RunDump(const DumpOptions& options, Output& out, Output& err) {
  FullLibrary library;
  if (int rc = ReadTargetLibrary(options.target, library, err); rc != EXIT_OK) return rc;
  return WriteCommandOutput(LibraryDumpJson(library), options.output, out, err);
}

namespace {

constexpr OptionDeclaration kDumpOptions[] = {
    {"TARGET", OptionKind::Argument},
    {"--output", OptionKind::File},
};

int RunDumpCommand(const GivenArguments& given, Output& out, Output& err) {
  return RunDump({given.Wide("TARGET"), given.Wide("--output")}, out, err);
}

}  // namespace

extern const Command dumpCommand = {
    {"dump", "Write what a type library declares as one JSON document", "dump TARGET [--output FILE]",
     R"(  TARGET         a braced CLSID, a library file or a control's name
  --output FILE  the file to write the JSON to (UTF-8) instead of standard output
)",
     R"(Exit codes: 0 written; 1 the target was not found, its library failed to load or the file
could not be written; 2 usage error.
)",
     R"(ctrlscope-cli dump C:\Windows\System32\stdole2.tlb --output stdole2.json
)"},
    kDumpOptions, RunDumpCommand, kTakesTarget};
