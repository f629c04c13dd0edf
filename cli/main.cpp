// ctrlscope-cli: the catalogue, libraries and reports of ctrlscope as text and JSON.
#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/compat_command.h"
#include "cli/crash_report.h"
#include "cli/diff_command.h"
#include "cli/doctor_command.h"
#include "cli/dump_command.h"
#include "cli/exit_codes.h"
#include "cli/find_command.h"
#include "cli/idl_command.h"
#include "cli/libs_command.h"
#include "cli/list_command.h"
#include "cli/output.h"
#include "cli/probe_command.h"
#include "cli/show_command.h"
#include "cli/worker_commands.h"
#include "ctrlscope_version.h"

namespace {

// A number of seconds that a timeout can be: positive and finite ("nan" and "inf" read as
// numbers, and pass a check of the range).
const CLI::Validator kSeconds(
    [](std::string& text) -> std::string {
      double seconds = 0;
      if (CLI::detail::lexical_cast(text, seconds) && std::isfinite(seconds) && seconds > 0) return {};
      return "a timeout is a positive number of seconds, not " + text;
    },
    "SECONDS");

// A number of sweeps at once: 1 to 64.
const CLI::Range kJobs(1, 64);

constexpr char kFooter[] = R"(TARGET is taken in this order: a braced CLSID such as {00000000-0000-0000-0000-000000000000}
that is registered as a class; else a braced LIBID of a registered type library, optionally
with its version as {LIBID}#major.minor (hexadecimal); else a ProgID (its CurVer followed);
else the path of an existing file that holds a type library (.tlb, .olb, .dll, .ocx, .exe, ...);
else the name of a registered control, compared as the dialog compares names (ASCII letters in
either case).

Exit codes:
  0  success
  1  the target was not found, its library failed to load, or the output file could not be written
     (the message is on standard error)
  2  usage error: an unknown command or option, or a missing TARGET

Exit codes of list --check: 0 when no control has a problem, 3 when some control has one.
Exit codes of doctor: 0 when no step failed in any view asked for, 3 when one did, 1 when TARGET
names no class and no server.
Exit codes of find: 0 when something matches, 1 when nothing does.
Exit codes of libs --check: 0 when every library loads, 3 when one doesn't or a file is missing.
Exit codes of diff: 0 when the lists are equal, 1 when they differ, 2 when a file can't be read
or is not what list --json writes.
Exit codes of compat: 0 when the two are the same library (cosmetic differences allowed), 1 when
its differences are compatible or extend interfaces, 3 when some difference breaks programs built
against OLD (extending ones too with --strict), 2 for a usage error or an input that can't be read.

Examples:
  ctrlscope-cli show "Demo Gallery Control" --reports
  ctrlscope-cli show C:\Windows\System32\stdole2.tlb
  ctrlscope-cli show {0002E005-0000-0000-C000-000000000046} --json > library.json
  ctrlscope-cli idl C:\Windows\System32\stdole2.tlb --output stdole2.idl
  ctrlscope-cli dump C:\Windows\System32\stdole2.tlb --output stdole2.json
  ctrlscope-cli list --check --csv > controls.csv
  ctrlscope-cli libs --check
  ctrlscope-cli find "*Color*"
  ctrlscope-cli show {00020430-0000-0000-C000-000000000046}#2.0
  ctrlscope-cli probe "Demo Gallery Control" --timeout 30
  ctrlscope-cli doctor MSScriptControl.ScriptControl
  ctrlscope-cli doctor C:\Controls\grid.ocx --json
  ctrlscope-cli diff before.json after.json
  ctrlscope-cli compat baseline.json build\grid.ocx --strict)";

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

// The help through the program's own output, in lines ended with CR LF like all it writes.
int WriteHelp(const CLI::App& app, const CLI::Error& help) {
  std::ostringstream out, err;
  int code = app.exit(help, out, err);
  std::string text;
  for (char c : out.str()) text += c == '\n' ? "\r\n" : std::string(1, c);
  StandardOutput().Utf8(text);
  return code;
}

int Run() {
  CLI::App app("ctrlscope-cli: the registered ActiveX controls and their type libraries, as text and JSON.",
               "ctrlscope-cli");
  bool version = false;
  app.add_flag("--version", version, "print the version and exit");
  app.footer(kFooter);
  app.require_subcommand(0, 1);

  ShowOptions show;
  std::string showTarget;
  CLI::App* showCommand = app.add_subcommand("show", "Show a type library as the dialog shows it");
  showCommand->add_option("TARGET", showTarget, "a braced CLSID, a library file or a control's name")->required();
  showCommand->add_flag("--reports", show.reports, "follow each line by its record's report");
  showCommand->add_flag("--json", show.json, "write one JSON document instead of text");

  IdlOptions idl;
  std::string idlTarget, idlOutput;
  CLI::App* idlCommand = app.add_subcommand("idl", "Write a type library as IDL that compiles back into it");
  idlCommand->add_option("TARGET", idlTarget, "a braced CLSID, a library file or a control's name")->required();
  idlCommand->add_option("--output", idlOutput, "the file to write the IDL to (UTF-8) instead of standard output");

  DumpOptions dump;
  std::string dumpTarget, dumpOutput;
  CLI::App* dumpCommand = app.add_subcommand("dump", "Write what a type library declares as one JSON document");
  dumpCommand->add_option("TARGET", dumpTarget, "a braced CLSID, a library file or a control's name")->required();
  dumpCommand->add_option("--output", dumpOutput, "the file to write the JSON to (UTF-8) instead of standard output");

  ListOptions list;
  CLI::App* listCommand = app.add_subcommand("list", "List every registered control, with no cap");
  listCommand->add_flag("--check", list.check, "load each control's library as the dialog would; exit 3 on a problem");
  // The benchmark's floor: --check without doctor's static steps; in no help and no suggestion.
  bool withoutStaticSteps = false;
  listCommand->add_flag("--bench-without-static-steps", withoutStaticSteps)->group("");
  auto* listJson = listCommand->add_flag("--json", list.json, "write one JSON document");
  listCommand->add_flag("--csv", list.csv, "write CSV (RFC 4180) with a header row")->excludes(listJson);
  listCommand->add_flag("--probe", list.probe, "create each instance in a worker and ask it for IObjectSafety");
  listCommand->add_option("--view", list.view, "the registry view to list, 32 or 64 (this program's own by default)");
  listCommand->add_option("--jobs", list.jobs, "sweeps at once for --check and --probe (default: the processors, at most 8)")
      ->check(kJobs);
  listCommand->add_flag("--quiet", list.quiet, "write no progress to the console");
  listCommand->add_option("--timeout", list.timeoutSeconds, "seconds each instance of --probe may take (default 10)")
      ->check(kSeconds);

  LibsOptions libs;
  CLI::App* libsCommand = app.add_subcommand("libs", "List every type library registered on the machine");
  libsCommand->add_flag("--check", libs.check, "load each library in a worker; exit 3 when one fails or its file is missing");
  auto* libsJson = libsCommand->add_flag("--json", libs.json, "write one JSON document");
  libsCommand->add_flag("--csv", libs.csv, "write CSV (RFC 4180) with a header row")->excludes(libsJson);
  libsCommand->add_option("--view", libs.view, "whose registered path to use, 32 or 64 (this program's own by default)");
  libsCommand->add_option("--jobs", libs.jobs, "sweeps at once for --check (default: the processors, at most 8)")->check(kJobs);
  libsCommand->add_flag("--quiet", libs.quiet, "write no progress to the console");

  FindOptions find;
  std::string findPattern;
  CLI::App* findCommand =
      app.add_subcommand("find", "Which registered libraries declare a type, member or constant of a name or GUID");
  findCommand->add_option("PATTERN", findPattern, "a name (* and ? as wildcards, any case) or a braced GUID")->required();
  findCommand->add_flag("--json", find.json, "write one JSON document instead of text");
  findCommand->add_option("--view", find.view, "the registry view to search, 32 or 64 (this program's own by default)");
  findCommand->add_option("--jobs", find.jobs, "sweeps at once (default: the processors, at most 8)")->check(kJobs);
  findCommand->add_flag("--quiet", find.quiet, "write no progress to the console");

  ProbeOptions probe;
  std::string probeTarget;
  CLI::App* probeCommand = app.add_subcommand("probe", "List the interfaces an instance of a control answers to");
  probeCommand->add_option("TARGET", probeTarget, "a braced CLSID or a control's name")->required();
  probeCommand->add_flag("--json", probe.json, "write one JSON document instead of text");
  probeCommand->add_option("--timeout", probe.timeoutSeconds, "seconds the instance may take (default 10)")
      ->check(kSeconds);

  DoctorCommandOptions doctor;
  std::string doctorTarget;
  CLI::App* doctorCommand =
      app.add_subcommand("doctor", "Why 32-bit and 64-bit hosts can or can't create a control, step by step");
  doctorCommand->add_option("TARGET", doctorTarget, "a braced CLSID, a ProgID, a server file or a control's name")
      ->required();
  doctorCommand->add_option("--view", doctor.view, "the hosts to explain: 32, 64 or both (the default)");
  auto* doctorCreate =
      doctorCommand->add_flag("--create", doctor.create, "create an instance in a worker (runs the control's code)");
  doctorCommand->add_option("--timeout", doctor.timeoutSeconds, "seconds the instance of --create may take (default 10)")
      ->check(kSeconds)
      ->needs(doctorCreate);
  doctorCommand->add_flag("--json", doctor.json, "write one JSON document instead of text");

  std::string diffBefore, diffAfter;
  bool diffJson = false;
  CLI::App* diffCommand = app.add_subcommand("diff", "The controls added, removed and changed between two lists");
  diffCommand->add_option("BEFORE", diffBefore, "a file that list --json wrote")->required();
  diffCommand->add_option("AFTER", diffAfter, "another such file")->required();
  diffCommand->add_flag("--json", diffJson, "write one JSON document instead of text");

  CompatOptions compat;
  std::string compatOld, compatNew;
  CLI::App* compatCommand =
      app.add_subcommand("compat", "Does a new version of a library break programs built against the old one?");
  compatCommand->add_option("OLD", compatOld, "the released library: a TARGET, or a file that dump wrote")
      ->required();
  compatCommand->add_option("NEW", compatNew, "its new version: a TARGET, or a file that dump wrote")->required();
  compatCommand->add_flag("--json", compat.json, "write one JSON document instead of text");
  compatCommand->add_flag("--strict", compat.strict,
                          "count an interface that gains methods as breaking (its implementers)");

  // The same program started by itself for work that may crash or stall; not for users.
  std::vector<std::string> workerArguments;
  CLI::App* workerCommand = app.add_subcommand("worker", "")->group("");
  workerCommand->add_option("ARGUMENTS", workerArguments)->expected(-1);

  std::vector<std::string> arguments = Arguments();
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  if (arguments.size() > 1 && arguments[1][0] != '-' &&
      app.get_subcommands([&](CLI::App* command) { return command->get_name() == arguments[1]; }).empty()) {
    Fail(StandardError(), "unknown command \"" + arguments[1] + "\"\r\nRun ctrlscope-cli --help for the commands.");
    return EXIT_USAGE;
  }
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp& e) {
    return WriteHelp(app, e);
  } catch (const CLI::CallForAllHelp& e) {
    return WriteHelp(app, e);
  } catch (const CLI::ParseError& e) {
    Fail(StandardError(), std::string(e.what()) + "\r\nRun ctrlscope-cli --help for the commands and options.");
    return EXIT_USAGE;
  }

  if (version) {
    StandardOutput().Utf8("ctrlscope-cli " CTRLSCOPE_VERSION "\r\n");
    return EXIT_OK;
  }
  if (app.get_subcommands().empty()) {
    Fail(StandardError(), "a command is required\r\nRun ctrlscope-cli --help for the commands.");
    return EXIT_USAGE;
  }
  if (*showCommand) {
    show.target = Utf8ToWide(showTarget);
    return RunShow(show, StandardOutput(), StandardError());
  }
  if (*idlCommand) {
    idl.target = Utf8ToWide(idlTarget);
    idl.output = Utf8ToWide(idlOutput);
    return RunIdl(idl, StandardOutput(), StandardError());
  }
  if (*dumpCommand) {
    dump.target = Utf8ToWide(dumpTarget);
    dump.output = Utf8ToWide(dumpOutput);
    return RunDump(dump, StandardOutput(), StandardError());
  }
  if (*listCommand) {
    list.staticSteps = !withoutStaticSteps;
    return RunList(list, StandardOutput(), StandardError());
  }
  if (*findCommand) {
    find.pattern = Utf8ToWide(findPattern);
    return RunFind(find, StandardOutput(), StandardError());
  }
  if (*libsCommand) return RunLibs(libs, StandardOutput(), StandardError());
  if (*probeCommand) {
    probe.target = Utf8ToWide(probeTarget);
    return RunProbe(probe, StandardOutput(), StandardError());
  }
  if (*doctorCommand) {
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
