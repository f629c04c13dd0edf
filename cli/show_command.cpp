#include "cli/show_command.h"

#include "cli/crash_report.h"
#include "cli/library_text.h"
#include "cli/target.h"
#include "cli/exit_codes.h"
#include "typelib/model_lifetime.h"

int RunShow(const ShowOptions& options, Output& out, Output& err) {
  std::string error;
  std::optional<Target> target = ResolveTarget(options.target, error);
  if (!target) return Fail(err, error);

  const std::string name = WideToUtf8(options.target);
  LibraryInfo info{};
  Outcome read = ReadGuarded(("reading the library of " + name).c_str(), [&] { return LoadTarget(*target, info); });
  if (read.Failed()) {
    DropModel(info);
    ReleaseDroppedModels(nullptr);
    return Fail(err, name + ": " + LoadErrorText(read));
  }

  const std::wstring file = TargetPath(*target).value_or(L"");
  if (options.json) {
    WriteLibraryJson(info, file, out);
  } else {
    WriteLibraryText(info, file, options.reports, out);
  }
  DropModel(info);
  ReleaseDroppedModels(nullptr);
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return 0;
}
