/*
 * Resolves a target to a library file, reads the library in full and writes it as IDL. Each step
 * reports its own failure on err and returns its exit code, so RunIdl passes on a nonzero code
 * without another message, and output starts only after the read succeeded.
 */
#include "cli/idl_command.h"

#include <windows.h>

#include "cli/crash_report.h"
#include "cli/exit_codes.h"
#include "cli/target.h"
#include "present/idl_writer.h"
#include "typelib/full_reader.h"

int ReadTargetLibrary(const std::wstring& target, FullLibrary& library, Output& err) {
  std::string error;
  std::optional<Target> found = ResolveTarget(target, error);
  if (!found) return Fail(err, error);

  const std::string name = WideToUtf8(target);
  std::optional<std::wstring> path = TargetPath(*found);
  if (!path) return Fail(err, name + ": " + LoadErrorText(ERR_NO_SERVER_FILE));
  // The description is a temporary string that lives only until this call returns.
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
    // A failed write to out is noticed here, so the flush must come before success is returned.
    if (!out.Flush()) return Fail(err, "the output could not be written");
    return EXIT_OK;
  }
  std::string reason;
  if (!WriteReplacingFile(output, text, reason))
    return Fail(err, WideToUtf8(output) + ": the file could not be written: " + reason);
  return EXIT_OK;
}
