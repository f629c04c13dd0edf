#include "cli/idl_command.h"

#include <windows.h>

#include "cli/crash_report.h"
#include "cli/exit_codes.h"
#include "cli/target.h"
#include "present/idl_writer.h"
#include "typelib/full_reader.h"

int RunIdl(const IdlOptions& options, Output& out, Output& err) {
  std::string error;
  std::optional<Target> target = ResolveTarget(options.target, error);
  if (!target) return Fail(err, error);

  const std::string name = WideToUtf8(options.target);
  std::optional<std::wstring> path = TargetPath(*target);
  if (!path) return Fail(err, name + ": " + LoadErrorText(ERR_NO_SERVER_FILE));
  FullLibrary library;
  ErrorCode rc =
      ReadGuarded(("reading the library of " + name).c_str(), [&] { return ReadFullLibraryFile(path->c_str(), library); });
  if (rc < 0) return Fail(err, name + ": " + LoadErrorText(rc));

  const std::string idl = LibraryIdl(library);
  if (options.output.empty()) {
    out.Utf8(idl);
    if (!out.Flush()) return Fail(err, "the output could not be written");
    return EXIT_OK;
  }
  std::string reason;
  if (!WriteReplacingFile(options.output, idl, reason))
    return Fail(err, WideToUtf8(options.output) + ": the file could not be written: " + reason);
  return EXIT_OK;
}
