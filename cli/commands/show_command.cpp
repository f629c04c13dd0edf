#include "cli/commands/show_command.h"

#include "cli/command_line/command.h"

#include "cli/workers/crash_report.h"
#include "cli/output/library_text.h"
#include "typelib/target_library.h"
#include "cli/output/exit_codes.h"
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

  if (options.json) {
    WriteLibraryJson(info, TargetFile(*target), out);
  } else {
    WriteLibraryText(info, options.reports, out);
  }
  DropModel(info);
  ReleaseDroppedModels(nullptr);
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return 0;
}

namespace {

constexpr OptionDeclaration kShowOptions[] = {
    {"TARGET", OptionKind::Argument},
    {"--reports", OptionKind::Flag},
    {"--json", OptionKind::Flag},
};

int RunShowCommand(const GivenArguments& given, Output& out, Output& err) {
  ShowOptions options;
  options.target = given.Wide("TARGET");
  options.reports = given.Flag("--reports");
  options.json = given.Flag("--json");
  return RunShow(options, out, err);
}

}  // namespace

extern const Command showCommand = {
    {"show", "Show a type library as the dialog shows it", "show TARGET [--reports] [--json]",
     R"(  TARGET     a braced CLSID, a library file or a control's name
  --reports  follow each line by its record's report
  --json     write one JSON document instead of text
)",
     R"(Exit codes: 0 shown; 1 the target was not found or its library failed to load; 2 usage error.
)",
     R"(ctrlscope-cli show C:\Windows\System32\stdole2.tlb
ctrlscope-cli show {00020430-0000-0000-C000-000000000046}#2.0
ctrlscope-cli show C:\Windows\System32\stdole2.tlb --reports
ctrlscope-cli show C:\Windows\System32\stdole2.tlb --json > stdole2-tree.json
)"},
    kShowOptions, RunShowCommand, kTakesTarget};
