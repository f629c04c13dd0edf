#include "cli/commands/find_command.h"

#include "cli/command_line/command.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "cli/output/exit_codes.h"
#include "cli/workers/health_sweeps.h"
#include "cli/output/json_output.h"
#include "cli/workers/sweep_progress.h"
#include "cli/workers/worker_protocol.h"
#include "cli/workers/worker_sweep.h"
#include "common/text.h"
#include "discovery/library_files.h"

namespace {

using Json = nlohmann::json;

struct Searched {
  std::optional<SearchAnswer> answer;
  std::string failure;  // why the file couldn't be read, when it couldn't
};

std::string WhereText(const NameMatch& match) {
  std::string text = match.type;
  if (!match.member.empty()) text += "." + match.member;
  if (!match.parameter.empty()) text += "(" + match.parameter + ")";
  return text;
}

}  // namespace

int RunFind(const FindOptions& options, Output& out, Output& err) {
  const RegistryView view = options.view ? static_cast<RegistryView>(*options.view) : OwnView();
  if (!ViewExists(view)) return Fail(err, "this machine has no 64-bit registry view");

  // The workers read the libraries while this process walks the registry for their order.
  EarlySweep sweep({L"find", std::to_wstring(static_cast<int>(view)), options.pattern}, kLoadStallMs,
                   options.jobs.value_or(DefaultJobs()));
  const std::vector<LibraryFile> files = ReadLibraryFiles(view);
  std::vector<std::string> keys;
  // Each key with its file, so that a worker handed a list reads no registry for it.
  for (const LibraryFile& file : files) keys.push_back(file.key + " " + WideToUtf8(file.path));
  std::vector<Searched> searched(files.size());
  auto answered = [&](size_t i, const std::string& line) {
    searched[i].answer = ReadSearchLine(line);
    // A control's server that holds no library is no failure: many hold none.
    if (searched[i].answer && FAILED(searched[i].answer->result) && files[i].key.size() > 38)
      searched[i].failure = FormattedText("the platform's loader answers 0x%08lX",
                                          static_cast<unsigned long>(searched[i].answer->result));
    return searched[i].answer.has_value();
  };
  auto failed = [&](size_t i, const WorkerFailure& failure) {
    searched[i].failure = (failure.kind == WorkerFailure::Kind::Hung ? "hung: " : "") + failure.said;
  };
  {
    ProgressLine progress("read", keys.size(), "libraries", options.quiet);
    sweep.Finish(keys, answered, failed, [&](size_t done) { progress.Update(done); });
  }

  size_t matches = 0;
  Json found = Json::array(), unread = Json::array();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string file = WideToUtf8(files[i].path);
    if (!searched[i].failure.empty()) {
      if (options.json) unread.push_back({{"file", file}, {"message", searched[i].failure}});
      else Fail(err, file + ": not read: " + searched[i].failure);
      continue;
    }
    if (!searched[i].answer || FAILED(searched[i].answer->result)) continue;
    const SearchedLibrary& library = searched[i].answer->library;
    for (const NameMatch& match : library.matches) {
      ++matches;
      if (options.json) {
        found.push_back({{"library", {{"name", library.name},
                                      {"version", {{"major", library.major}, {"minor", library.minor}}},
                                      {"file", file}}},
                         {"type", match.type},
                         {"member", match.member.empty() ? Json(nullptr) : Json(match.member)},
                         {"parameter", match.parameter.empty() ? Json(nullptr) : Json(match.parameter)}});
      } else {
        out.Utf8(library.name + " " + std::to_string(library.major) + "." + std::to_string(library.minor) + "  " +
                 file + "  " + WhereText(match) + "\r\n");
      }
    }
  }
  if (options.json)
    WriteJson({{"schema", 1},
               {"pattern", WideToUtf8(options.pattern)},
               {"view", static_cast<int>(view)},
               {"matches", std::move(found)},
               {"unread", std::move(unread)}},
              out);
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return matches > 0 ? EXIT_OK : EXIT_FAILED;
}

namespace {

constexpr OptionDeclaration kFindOptions[] = {
    {"PATTERN", OptionKind::Argument},
    {"--json", OptionKind::Flag},
    {"--view", OptionKind::View},
    {"--jobs", OptionKind::Jobs},
    {"--quiet", OptionKind::Flag},
};

int RunFindCommand(const GivenArguments& given, Output& out, Output& err) {
  FindOptions options;
  options.pattern = given.Wide("PATTERN");
  options.json = given.Flag("--json");
  options.view = given.View("--view");
  options.jobs = given.Jobs("--jobs");
  options.quiet = given.Flag("--quiet");
  return RunFind(options, out, err);
}

}  // namespace

extern const Command findCommand = {
    {"find", "Which registered libraries declare a type, member or constant of a name or GUID",
     "find PATTERN [--json] [--view 32|64] [--jobs N] [--quiet]",
     R"(  PATTERN       a name (* and ? as wildcards, any case) or a braced GUID
  --json        write one JSON document instead of text
  --view 32|64  the registry view to search (this program's own by default)
  --jobs N      sweeps at once (default: the processors, at most 8)
  --quiet       write no progress to the console
)",
     R"(Exit codes: 0 something matches (even when some libraries couldn't be read); 1 nothing
matches; 2 usage error.
)",
     R"(ctrlscope-cli find StdFont
ctrlscope-cli find *Color*
ctrlscope-cli find {00020400-0000-0000-C000-000000000046} --json
)"},
    kFindOptions, RunFindCommand, kNoTraits};
