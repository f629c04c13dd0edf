#include "cli/commands/diff_command.h"

#include "cli/command_line/command.h"

#include <optional>

#include "cli/output/control_row.h"
#include "cli/output/exit_codes.h"
#include "cli/output/json_output.h"
#include "cli/saved/list_diff.h"
#include "cli/saved/saved_list.h"

namespace {

using Json = nlohmann::json;

// "{CLSID} name" of a row.
std::string Control(const Json& row) {
  std::string text = row[FieldOfKind(FieldKind::Key)->name].get<std::string>();
  auto name = row.find(FieldOfKind(FieldKind::Name)->name);
  if (name != row.end() && !name->is_null())
    text += " " + (name->is_string() ? name->get<std::string>() : name->dump());
  return text;
}

// + {CLSID} name, - ..., ~ ... with each changed field below it, then a summary line.
void WriteText(const Json& diff, int beforeView, int afterView, Output& out) {
  for (const Json& row : diff["added"]) out.Utf8("+ " + Control(row) + "\r\n");
  for (const Json& row : diff["removed"]) out.Utf8("- " + Control(row) + "\r\n");
  for (const Json& control : diff["changed"]) {
    out.Utf8("~ " + Control(control) + "\r\n");
    for (const auto& [field, values] : control["fields"].items())
      out.Utf8("  " + field + ": " + values["before"].dump() + " -> " + values["after"].dump() + "\r\n");
  }
  std::string summary = std::to_string(diff["added"].size()) + " added, " + std::to_string(diff["removed"].size()) +
                        " removed, " + std::to_string(diff["changed"].size()) + " changed";
  if (beforeView != afterView)
    summary +=
        " (the " + std::to_string(beforeView) + "-bit view against the " + std::to_string(afterView) + "-bit view)";
  out.Utf8(summary + "\r\n");
}

}  // namespace

int RunDiff(const DiffOptions& options, Output& out, Output& err) {
  std::optional<SavedList> lists[2];
  const std::wstring* files[2] = {&options.before, &options.after};
  for (int i = 0; i < 2; ++i) {
    std::string error;
    lists[i] = ReadSavedList(*files[i], error);
    if (!lists[i]) {
      Fail(err, WideToUtf8(*files[i]) + ": " + error);
      return EXIT_TROUBLE;
    }
  }
  const Json diff = DiffLists(*lists[0], *lists[1]);
  if (options.json)
    WriteJson(diff, out);
  else
    WriteText(diff, lists[0]->view, lists[1]->view, out);
  if (!out.Flush()) {
    Fail(err, "the output could not be written");
    return EXIT_TROUBLE;
  }
  const bool equal = diff["added"].empty() && diff["removed"].empty() && diff["changed"].empty();
  return equal ? EXIT_OK : EXIT_DIFFERENT;
}

namespace {

constexpr OptionDeclaration kDiffOptions[] = {
    {"BEFORE", OptionKind::Argument},
    {"AFTER", OptionKind::Argument},
    {"--json", OptionKind::Flag},
};

int RunDiffCommand(const GivenArguments& given, Output& out, Output& err) {
  return RunDiff({given.Wide("BEFORE"), given.Wide("AFTER"), given.Flag("--json")}, out, err);
}

}  // namespace

extern const Command diffCommand = {
    {"diff", "The controls added, removed and changed between two lists", "diff BEFORE AFTER [--json]",
     R"(  BEFORE  a file that list --json wrote
  AFTER   another such file
  --json  write one JSON document instead of text
)",
     R"(Exit codes: 0 the lists are equal; 1 they differ; 2 usage error, or a file that can't be read
or is not what list --json writes.
)",
     R"(ctrlscope-cli diff before.json after.json
ctrlscope-cli diff before.json after.json --json
)"},
    kDiffOptions, RunDiffCommand, kNoTraits};
