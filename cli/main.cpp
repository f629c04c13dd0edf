// ctrlscope-cli: the catalogue, libraries and reports of ctrlscope as text and JSON.
#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/argument_check.h"
#include "cli/command_help.h"
#include "cli/compat_command.h"
#include "cli/crash_report.h"
#include "cli/diff_command.h"
#include "cli/doctor_command.h"
#include "cli/dump_command.h"
#include "cli/exit_codes.h"
#include "cli/find_command.h"
#include "cli/harvest_command.h"
#include "cli/idl_command.h"
#include "cli/libs_command.h"
#include "cli/list_command.h"
#include "cli/manifest_command.h"
#include "cli/output.h"
#include "cli/probe_command.h"
#include "cli/show_command.h"
#include "cli/worker_commands.h"
#include "ctrlscope_version.h"

namespace {

// What each option's value is, as said when it is missing or wrong.
constexpr char kSeconds[] = "a positive number of seconds";
constexpr char kView[] = "32 or 64";
constexpr char kFile[] = "a file name";
constexpr char kJobs[] = "a number of sweeps at once, 1 to 64";
constexpr char kHosts[] = "32, 64 or both";

// A number of seconds that a timeout can be: positive and finite ("nan" and "inf" read as
// numbers, and pass a check of the range).
bool ReadSeconds(const std::string& text, double& seconds) {
  return CLI::detail::lexical_cast(text, seconds) && std::isfinite(seconds) && seconds > 0;
}

std::string NotValue(const char* option, const char* takes, const std::string& text) {
  return std::string(option) + " takes " + takes + ", not \"" + text + "\"";
}

// A view given as an option's text: "32" or "64" alone.
bool ReadView(const std::string& text, std::optional<int>& view) {
  if (text != "32" && text != "64") return false;
  view = std::stoi(text);
  return true;
}

// A number of sweeps at once: 1 to 64, in decimal digits alone.
bool ReadJobs(const std::string& text, std::optional<unsigned>& jobs) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned number = static_cast<unsigned>(std::stoul(text));
  if (number < 1 || number > 64) return false;
  jobs = number;
  return true;
}

// The command line as the platform holds it (UTF-16), handed to the parser as UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
    LocalFree(wide);
  }
  if (arguments.empty()) arguments.push_back("ctrlscope-cli");
  return arguments;
}

// Help in lines ended with CR LF, like all that the program writes.
int WriteHelp(const CommandHelp* command) {
  std::string text;
  for (char c : command ? CommandHelpText(*command) : ProgramHelp()) text += c == '\n' ? "\r\n" : std::string(1, c);
  StandardOutput().Utf8(text);
  return EXIT_OK;
}

int Run() {
  CLI::App app("", "ctrlscope-cli");
  app.set_help_flag();  // help is the program's own (command_help.h)
  bool version = false;
  app.add_flag("--version", version);
  app.require_subcommand(0, 1);

  ShowOptions show;
  std::string showTarget;
  CLI::App* showCommand = app.add_subcommand("show");
  showCommand->add_option("TARGET", showTarget)->required();
  showCommand->add_flag("--reports", show.reports);
  showCommand->add_flag("--json", show.json);

  std::string idlTarget, idlOutput;
  CLI::App* idlCommand = app.add_subcommand("idl");
  idlCommand->add_option("TARGET", idlTarget)->required();
  CLI::Option* idlOutputOption = idlCommand->add_option("--output", idlOutput, kFile);

  std::string dumpTarget, dumpOutput;
  CLI::App* dumpCommand = app.add_subcommand("dump");
  dumpCommand->add_option("TARGET", dumpTarget)->required();
  CLI::Option* dumpOutputOption = dumpCommand->add_option("--output", dumpOutput, kFile);

  ListOptions list;
  std::string listView, listTimeout;
  CLI::App* listCommand = app.add_subcommand("list");
  listCommand->add_flag("--check", list.check);
  listCommand->add_flag("--json", list.json);
  listCommand->add_flag("--csv", list.csv);
  listCommand->add_flag("--probe", list.probe);
  CLI::Option* listViewOption = listCommand->add_option("--view", listView, kView);
  CLI::Option* listTimeoutOption = listCommand->add_option("--timeout", listTimeout, kSeconds);
  std::string listJobs;
  CLI::Option* listJobsOption = listCommand->add_option("--jobs", listJobs, kJobs);
  listCommand->add_flag("--quiet", list.quiet);
  // The benchmark's floor: --check without doctor's static steps; in no help and no suggestion.
  bool withoutStaticSteps = false;
  listCommand->add_flag("--bench-without-static-steps", withoutStaticSteps)->group("");

  LibsOptions libs;
  std::string libsView, libsJobs;
  CLI::App* libsCommand = app.add_subcommand("libs");
  libsCommand->add_flag("--check", libs.check);
  libsCommand->add_flag("--json", libs.json);
  libsCommand->add_flag("--csv", libs.csv);
  CLI::Option* libsViewOption = libsCommand->add_option("--view", libsView, kView);
  CLI::Option* libsJobsOption = libsCommand->add_option("--jobs", libsJobs, kJobs);
  libsCommand->add_flag("--quiet", libs.quiet);

  FindOptions find;
  std::string findPattern, findView, findJobs;
  CLI::App* findCommand = app.add_subcommand("find");
  findCommand->add_option("PATTERN", findPattern)->required();
  findCommand->add_flag("--json", find.json);
  CLI::Option* findViewOption = findCommand->add_option("--view", findView, kView);
  CLI::Option* findJobsOption = findCommand->add_option("--jobs", findJobs, kJobs);
  findCommand->add_flag("--quiet", find.quiet);

  ProbeOptions probe;
  std::string probeTarget, probeTimeout;
  CLI::App* probeCommand = app.add_subcommand("probe");
  probeCommand->add_option("TARGET", probeTarget)->required();
  probeCommand->add_flag("--json", probe.json);
  CLI::Option* probeTimeoutOption = probeCommand->add_option("--timeout", probeTimeout, kSeconds);

  DoctorCommandOptions doctor;
  std::string doctorTarget, doctorTimeout;
  CLI::App* doctorCommand = app.add_subcommand("doctor");
  doctorCommand->add_option("TARGET", doctorTarget)->required();
  doctorCommand->add_option("--view", doctor.view, kHosts);
  doctorCommand->add_flag("--create", doctor.create);
  CLI::Option* doctorTimeoutOption = doctorCommand->add_option("--timeout", doctorTimeout, kSeconds);
  doctorCommand->add_flag("--json", doctor.json);

  std::string diffBefore, diffAfter;
  bool diffJson = false;
  CLI::App* diffCommand = app.add_subcommand("diff");
  diffCommand->add_option("BEFORE", diffBefore)->required();
  diffCommand->add_option("AFTER", diffAfter)->required();
  diffCommand->add_flag("--json", diffJson);

  CompatOptions compat;
  std::string compatOld, compatNew;
  CLI::App* compatCommand = app.add_subcommand("compat");
  compatCommand->add_option("OLD", compatOld)->required();
  compatCommand->add_option("NEW", compatNew)->required();
  compatCommand->add_flag("--json", compat.json);
  compatCommand->add_flag("--strict", compat.strict);

  HarvestArguments harvest;
  CLI::App* harvestCommand = AddHarvestCommand(app, harvest);
  ManifestArguments manifest;
  CLI::App* manifestCommand = AddManifestCommand(app, manifest);

  // The same program started by itself for work that may crash or stall; not for users.
  std::vector<std::string> workerArguments;
  CLI::App* workerCommand = app.add_subcommand("worker", "")->group("");
  workerCommand->add_option("ARGUMENTS", workerArguments)->expected(-1);

  std::vector<std::string> arguments = Arguments();
  const ArgumentCheck checked = CheckArguments(app, arguments);
  if (checked.outcome == ArgumentCheck::Outcome::Help) return WriteHelp(checked.command);
  if (checked.outcome == ArgumentCheck::Outcome::Usage) return UsageError(checked.message, checked.command);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // What the check above lets through and the parser still refuses.
    return UsageError(e.what(), nullptr);
  }

  if (version) {
    StandardOutput().Utf8("ctrlscope-cli " CTRLSCOPE_VERSION "\r\n");
    return EXIT_OK;
  }
  if (app.get_subcommands().empty()) return UsageError("a command is required", nullptr);
  if (*showCommand) {
    show.target = Utf8ToWide(showTarget);
    return RunShow(show, StandardOutput(), StandardError());
  }
  if (*idlCommand) {
    if (*idlOutputOption && idlOutput.empty())
      return UsageError(NotValue("--output", kFile, ""), FindCommandHelp("idl"));
    return RunIdl({Utf8ToWide(idlTarget), Utf8ToWide(idlOutput)}, StandardOutput(), StandardError());
  }
  if (*dumpCommand) {
    if (*dumpOutputOption && dumpOutput.empty())
      return UsageError(NotValue("--output", kFile, ""), FindCommandHelp("dump"));
    return RunDump({Utf8ToWide(dumpTarget), Utf8ToWide(dumpOutput)}, StandardOutput(), StandardError());
  }
  if (*listCommand) {
    const CommandHelp* help = FindCommandHelp("list");
    if (list.json && list.csv) return UsageError("--json and --csv are two forms of the output: give one", help);
    if (*listTimeoutOption && !list.probe)
      return UsageError("--timeout is how long --probe waits for each instance: give it with --probe", help);
    if (*listTimeoutOption && !ReadSeconds(listTimeout, list.timeoutSeconds))
      return UsageError(NotValue("--timeout", kSeconds, listTimeout), help);
    if (*listViewOption && !ReadView(listView, list.view)) return UsageError(NotValue("--view", kView, listView), help);
    if (*listJobsOption && !list.check && !list.probe)
      return UsageError("--jobs is how many sweeps of --check or --probe run at once: give it with one of them", help);
    if (*listJobsOption && !ReadJobs(listJobs, list.jobs)) return UsageError(NotValue("--jobs", kJobs, listJobs), help);
    list.staticSteps = !withoutStaticSteps;
    return RunList(list, StandardOutput(), StandardError());
  }
  if (*libsCommand) {
    const CommandHelp* help = FindCommandHelp("libs");
    if (libs.json && libs.csv) return UsageError("--json and --csv are two forms of the output: give one", help);
    if (*libsViewOption && !ReadView(libsView, libs.view)) return UsageError(NotValue("--view", kView, libsView), help);
    if (*libsJobsOption && !libs.check)
      return UsageError("--jobs is how many sweeps of --check run at once: give it with --check", help);
    if (*libsJobsOption && !ReadJobs(libsJobs, libs.jobs)) return UsageError(NotValue("--jobs", kJobs, libsJobs), help);
    return RunLibs(libs, StandardOutput(), StandardError());
  }
  if (*findCommand) {
    const CommandHelp* help = FindCommandHelp("find");
    if (*findViewOption && !ReadView(findView, find.view)) return UsageError(NotValue("--view", kView, findView), help);
    if (*findJobsOption && !ReadJobs(findJobs, find.jobs)) return UsageError(NotValue("--jobs", kJobs, findJobs), help);
    find.pattern = Utf8ToWide(findPattern);
    return RunFind(find, StandardOutput(), StandardError());
  }
  if (*probeCommand) {
    if (*probeTimeoutOption && !ReadSeconds(probeTimeout, probe.timeoutSeconds))
      return UsageError(NotValue("--timeout", kSeconds, probeTimeout), FindCommandHelp("probe"));
    probe.target = Utf8ToWide(probeTarget);
    return RunProbe(probe, StandardOutput(), StandardError());
  }
  if (*doctorCommand) {
    const CommandHelp* help = FindCommandHelp("doctor");
    if (doctor.view != "32" && doctor.view != "64" && doctor.view != "both")
      return UsageError(NotValue("--view", kHosts, doctor.view), help);
    if (*doctorTimeoutOption && !doctor.create)
      return UsageError("--timeout is how long --create waits for the instance: give it with --create", help);
    if (*doctorTimeoutOption && !ReadSeconds(doctorTimeout, doctor.timeoutSeconds))
      return UsageError(NotValue("--timeout", kSeconds, doctorTimeout), help);
    doctor.target = Utf8ToWide(doctorTarget);
    return RunDoctor(doctor, StandardOutput(), StandardError());
  }
  if (*diffCommand)
    return RunDiff({Utf8ToWide(diffBefore), Utf8ToWide(diffAfter), diffJson}, StandardOutput(), StandardError());
  if (*compatCommand) {
    compat.older = Utf8ToWide(compatOld);
    compat.newer = Utf8ToWide(compatNew);
    return RunCompat(compat, StandardOutput(), StandardError());
  }
  if (*harvestCommand) return RunHarvestCommand(harvest);
  if (*manifestCommand) return RunManifestCommand(manifest);
  if (*workerCommand) return RunWorker(workerArguments);
  return EXIT_USAGE;
}

}  // namespace

int main() {
  ReportCrashesAndExit();
  if (FAILED(CoInitialize(nullptr))) return Fail(StandardError(), "COM could not be started");
  int code = Run();
  // What a command wrote and couldn't give to the platform is a failure, whatever else it did.
  if (!StandardOutput().Flush() && code == EXIT_OK) code = Fail(StandardError(), "the output could not be written");
  CoUninitialize();
  return code;
}
