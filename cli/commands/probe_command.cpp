#include "cli/commands/probe_command.h"

#include "cli/command_line/command.h"

#include <vector>

#include "cli/output/exit_codes.h"
#include "cli/output/json_output.h"
#include "discovery/target_resolution.h"
#include "cli/workers/worker.h"
#include "cli/workers/worker_protocol.h"
#include "common/guid_text.h"

namespace {

struct Answered {
  std::string name;
  std::string iid;
};

}  // namespace

int RunProbe(const ProbeOptions& options, Output& out, Output& err) {
  std::string error;
  std::optional<Target> target = ResolveTarget(options.target, error);
  if (!target) return Fail(err, error);
  const std::string name = WideToUtf8(options.target);
  if (target->kind == Target::Kind::File) return Fail(err, name + " is a file, not a class: name a CLSID or a control");
  if (target->kind == Target::Kind::Library) return Fail(err, name + " is a type library, not a class");

  const std::string clsid = GuidText(target->clsid);
  Worker worker;
  if (!worker.Start({}, {L"probe", Utf8ToWide(clsid)}, TimeoutMs(options.timeoutSeconds)))
    return Fail(err, "the worker process could not be started");

  std::vector<Answered> interfaces;
  std::string line;
  for (;;) {
    switch (worker.Next(line)) {
      case Worker::Event::Line: {
        std::optional<ProbeLine> read = ReadProbeLine(line);
        if (!read) return Fail(err, name + ": " + UnreadableAnswer(line));
        if (read->kind == ProbeLine::Kind::NotCreated)
          return Fail(err,
                      name + ": no instance of the class can be created (" + PlatformCodeText(read->created) + ")");
        if (read->kind == ProbeLine::Kind::Interface) interfaces.push_back({read->name, GuidText(read->iid)});
        if (read->kind != ProbeLine::Kind::Done) continue;
        break;
      }
      case Worker::Event::Hung:
        return Fail(err, name + ": the instance did not answer within the timeout (" + line + ")");
      case Worker::Event::Crashed:
        return Fail(err, name + ": " + (line.empty() ? "the worker process crashed" : line));
      case Worker::Event::Ended:
        return Fail(err, name + ": the worker process ended before it answered");
    }
    break;
  }

  if (options.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const Answered& answered : interfaces) list.push_back({{"name", answered.name}, {"iid", answered.iid}});
    nlohmann::json document = {{"schema", 1}, {"clsid", clsid}, {"interfaces", std::move(list)}};
    WriteJson(document, out);
  } else {
    for (const Answered& answered : interfaces) out.Utf8(answered.name + " " + answered.iid + "\r\n");
  }
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return EXIT_OK;
}

namespace {

constexpr OptionDeclaration kProbeOptions[] = {
    {"TARGET", OptionKind::Argument},
    {"--json", OptionKind::Flag},
    {"--timeout", OptionKind::Seconds},
};

int RunProbeCommand(const GivenArguments& given, Output& out, Output& err) {
  ProbeOptions options;
  options.target = given.Wide("TARGET");
  options.json = given.Flag("--json");
  options.timeoutSeconds = given.Seconds("--timeout", options.timeoutSeconds);
  return RunProbe(options, out, err);
}

}  // namespace

extern const Command probeCommand = {
    {"probe", "List the interfaces an instance of a control answers to", "probe TARGET [--json] [--timeout SECONDS]",
     R"(  TARGET             a braced CLSID or a control's name
  --json             write one JSON document instead of text
  --timeout SECONDS  how long the instance may take (default 10)
)",
     R"(Exit codes: 0 listed; 1 the target was not found or no instance could be made; 2 usage error.
)",
     R"(ctrlscope-cli probe {0BE35203-8F91-11CE-9DE3-00AA004BB851}
ctrlscope-cli probe {0BE35203-8F91-11CE-9DE3-00AA004BB851} --json --timeout 30
)"},
    kProbeOptions, RunProbeCommand, kTakesTarget};
