#include "cli/commands/idl_command.h"

#include "cli/command_line/command.h"

#include <windows.h>

#include "cli/workers/crash_report.h"
#include "cli/output/exit_codes.h"
#include "discovery/target_resolution.h"
#include "present/idl_writer.h"
#include "typelib/full_reader.h"

int ReadTargetLibrary(const std::wstring& target, FullLibrary& library, Output& err) {
  std::string error;
  std::optional<Target> found = ResolveTarget(target, error);
  if (!found) return Fail(err, error);

  const std::string name = WideToUtf8(target);
  std::optional<std::wstring> path = TargetPath(*found);
  if (!path) return Fail(err, name + ": " + LoadErrorText(ERR_NO_SERVER_FILE));
  Outcome read =
      ReadGuarded(("reading the library of " + name).c_str(), [&] { return ReadFullLibraryFile(path->c_str(), library); });
  if (read.Failed()) return Fail(err, name + ": " + LoadErrorText(read));
  return EXIT_OK;
}

int RunIdl(const IdlOptions& options, Output& out, Output& err) {
  FullLibrary library;
  if (int rc = ReadTargetLibrary(options.target, library, err); rc != EXIT_OK) return rc;
  return WriteCommandOutput(LibraryIdl(library), options.output, out, err);
}

int WriteCommandOutput(const std::string& text, const std::wstring& output, Output& out, Output& err) {
  if (output.empty()) {
    out.Utf8(text);
    if (!out.Flush()) return Fail(err, "the output could not be written");
    return EXIT_OK;
  }
  std::string reason;
  if (!WriteReplacingFile(output, text, reason))
    return Fail(err, WideToUtf8(output) + ": the file could not be written: " + reason);
  return EXIT_OK;
}

namespace {

constexpr OptionDeclaration kIdlOptions[] = {
    {"TARGET", OptionKind::Argument},
    {"--output", OptionKind::File},
};

int RunIdlCommand(const GivenArguments& given, Output& out, Output& err) {
  return RunIdl({given.Wide("TARGET"), given.Wide("--output")}, out, err);
}

}  // namespace

extern const Command idlCommand = {
    {"idl", "Write a type library as IDL that compiles back into it", "idl TARGET [--output FILE]",
     R"(  TARGET         a braced CLSID, a library file or a control's name
  --output FILE  the file to write the IDL to (UTF-8) instead of standard output
)",
     R"(Exit codes: 0 written; 1 the target was not found, its library failed to load or the file
could not be written; 2 usage error.
)",
     R"(ctrlscope-cli idl C:\Windows\System32\stdole2.tlb
ctrlscope-cli idl C:\Windows\System32\stdole2.tlb --output stdole2.idl
)"},
    kIdlOptions, RunIdlCommand, kTakesTarget};
