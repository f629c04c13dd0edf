// ctrlscope-cli: the catalogue, libraries and reports of ctrlscope as text and JSON.
#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/command_line/argument_check.h"
#include "cli/command_line/command_help.h"
#include "cli/command_line/command_parser.h"
#include "cli/workers/crash_report.h"
#include "cli/output/exit_codes.h"
#include "cli/output/output.h"
#include "ctrlscope_version.h"

namespace {

// The command line as the platform holds it (UTF-16), handed to the parser as UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  // The array and its strings are one block, so a single LocalFree releases them, after the last
  // string is converted.
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
    LocalFree(wide);
  }
  // The parser takes the first argument as the program's name, so the list must not be empty even
  // when the command line couldn't be split.
  if (arguments.empty()) arguments.push_back("ctrlscope-cli");
  return arguments;
}

// Help in lines ended with CR LF, like all that the program writes.
int WriteHelp(const Command* command) {
  std::string text;
  for (char c : command ? CommandHelpText(*command) : ProgramHelp()) text += c == '\n' ? "\r\n" : std::string(1, c);
  StandardOutput().Utf8(text);
  return EXIT_OK;
}

// The command that the arguments name, run with their values once they pass its checks.
int Run() {
  CommandParser parser;
  std::vector<std::string> arguments = Arguments();
  const ArgumentCheck checked = CheckArguments(parser.App(), arguments);
  if (checked.outcome == ArgumentCheck::Outcome::Help) return WriteHelp(checked.command);
  if (checked.outcome == ArgumentCheck::Outcome::Usage) return UsageError(checked.message, checked.command);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  try {
    parser.App().parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // What the check above lets through and the parser still refuses.
    return UsageError(e.what(), nullptr);
  }

  if (parser.VersionAsked()) {
    StandardOutput().Utf8("ctrlscope-cli " CTRLSCOPE_VERSION "\r\n");
    return EXIT_OK;
  }
  const Command* command = parser.Chosen();
  if (!command) return UsageError("a command is required", nullptr);
  std::string error;
  std::optional<GivenArguments> given = parser.Given(*command, error);
  if (!given) return UsageError(error, command);
  return command->run(*given, StandardOutput(), StandardError());
}

}  // namespace

int main() {
  // Comes first so that it is in place for everything after it, the start of COM included.
  ReportCrashesAndExit();
  // CoUninitialize has to match each successful CoInitialize and no failed one, so this return
  // skips it. S_FALSE counts as a success and needs it too.
  if (FAILED(CoInitialize(nullptr))) return Fail(StandardError(), "COM could not be started");
  // Whatever is local to Run is gone when it returns, before COM is closed below. A code other
  // than EXIT_OK is kept even if the flush then fails, so the command's own reason isn't replaced.
  int code = Run();
  // What a command wrote and couldn't give to the platform is a failure, whatever else it did.
  if (!StandardOutput().Flush() && code == EXIT_OK) code = Fail(StandardError(), "the output could not be written");
  CoUninitialize();
  return code;
}
