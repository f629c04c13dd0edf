#include "cli/harvest_command.h"

#include <CLI/CLI.hpp>

#include <cmath>

#include "cli/argument_check.h"
#include "cli/command_help.h"

#include "cli/exit_codes.h"
#include "cli/worker.h"
#include "cli/harvest_forms.h"
#include "cli/harvest_keys.h"
#include "cli/idl_command.h"
#include "cli/json_output.h"
#include "registration/harvest_capture.h"

namespace {

void Warn(Output& err, const std::string& message) {
  err.Utf8("ctrlscope-cli: warning: " + message + "\r\n");
  err.Flush();
}

std::string FailureText(const CapturedRegistration& registration) {
  std::string text = "DllRegisterServer failed with " + ResultText(registration.result);
  if (const char* name = SelfRegErrorName(registration.result)) text += std::string(" (") + name + ")";
  text += registration.keys.empty() ? " before it wrote anything"
                                    : " after writing " + std::to_string(registration.keys.size()) +
                                          " keys, shown as incomplete";
  return text + "; its code may read the machine's registry, which it can't see while its writes are redirected";
}

std::string JsonText(const nlohmann::json& document) {
  std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines + "\r\n";
}

}  // namespace

int RunHarvest(const HarvestOptions& options, Output& out, Output& err) {
  const std::string name = WideToUtf8(options.file);
  if (options.form == HarvestOptions::Form::Reg && options.output.empty())
    return UsageError("a .reg file is UTF-16: give --output FILE", FindCommandHelp("harvest"));

  HarvestResult harvested = HarvestInWorker(options.file, TimeoutMs(options.timeoutSeconds));
  if (!harvested.registration) return Fail(err, name + ": " + harvested.error);
  const CapturedRegistration& registration = *harvested.registration;
  const RegistrationSummary summary = SummarizeRegistration(registration);

  const HarvestWriting writing{options.serverPath, options.perUser, options.all};
  std::vector<std::string> warnings;
  std::string text;
  switch (options.form) {
    case HarvestOptions::Form::Text: text = HarvestText(registration, summary); break;
    case HarvestOptions::Form::Json: text = JsonText(HarvestJson(registration, summary)); break;
    case HarvestOptions::Form::Wix: text = HarvestWix(registration, writing, warnings); break;
    case HarvestOptions::Form::Reg: {
      const std::wstring& output = options.output;
      text = HarvestReg(registration, writing, output.substr(output.find_last_of(L"\\/") + 1));
      break;
    }
  }
  if (int written = WriteCommandOutput(text, options.output, out, err); written != EXIT_OK) return written;

  for (const std::string& warning : warnings) Warn(err, name + ": " + warning);
  if (!registration.complete) return Fail(err, name + ": " + FailureText(registration));
  if (registration.result == S_FALSE)
    Warn(err, name + ": DllRegisterServer returned S_FALSE (0x00000001): it succeeded, but says that not all was done");
  if (registration.keys.empty()) Warn(err, name + ": DllRegisterServer succeeded and wrote nothing to the registry");
  const bool leftOut = !options.all && !summary.alsoWritten.empty() &&
                       (options.form == HarvestOptions::Form::Reg || options.form == HarvestOptions::Form::Wix);
  if (leftOut)
    Warn(err, name + ": " + std::to_string(summary.alsoWritten.size()) +
                  " keys outside the class registration are left out: --all writes them");
  return EXIT_OK;
}

CLI::App* AddHarvestCommand(CLI::App& app, HarvestArguments& arguments) {
  CLI::App* command = app.add_subcommand("harvest");
  command->add_option("FILE", arguments.file)->required();
  command->add_flag("--reg", arguments.reg);
  command->add_flag("--wix", arguments.wix);
  command->add_flag("--json", arguments.json);
  arguments.outputOption = command->add_option("--output", arguments.output, "a file name");
  arguments.serverPathOption = command->add_option("--server-path", arguments.serverPath, "a path");
  command->add_flag("--per-user", arguments.perUser);
  command->add_flag("--all", arguments.all);
  arguments.timeoutOption = command->add_option("--timeout", arguments.timeout, "a positive number of seconds");
  return command;
}

int RunHarvestCommand(const HarvestArguments& arguments) {
  const CommandHelp* help = FindCommandHelp("harvest");
  HarvestOptions options;
  options.file = Utf8ToWide(arguments.file);
  if (arguments.reg + arguments.wix + arguments.json > 1)
    return UsageError("--reg, --wix and --json are forms of the output: give one", help);
  options.form = arguments.reg ? HarvestOptions::Form::Reg
                 : arguments.wix ? HarvestOptions::Form::Wix
                 : arguments.json ? HarvestOptions::Form::Json
                                  : HarvestOptions::Form::Text;
  if (*arguments.outputOption && arguments.output.empty())
    return UsageError("--output takes a file name, not \"\"", help);
  if (arguments.reg && arguments.output.empty()) return UsageError("a .reg file is UTF-16: give --output FILE", help);
  if (*arguments.serverPathOption && arguments.serverPath.empty())
    return UsageError("--server-path takes a path, not \"\"", help);
  const bool writesKeys = arguments.reg || arguments.wix;
  if ((*arguments.serverPathOption || arguments.perUser || arguments.all) && !writesKeys)
    return UsageError("--server-path, --per-user and --all say how --reg and --wix write the keys: give one of them",
                      help);
  if (*arguments.timeoutOption) {
    double seconds = 0;
    if (!CLI::detail::lexical_cast(arguments.timeout, seconds) || !std::isfinite(seconds) || seconds <= 0)
      return UsageError("--timeout takes a positive number of seconds, not \"" + arguments.timeout + "\"", help);
    options.timeoutSeconds = seconds;
  }
  options.output = Utf8ToWide(arguments.output);
  options.serverPath = Utf8ToWide(arguments.serverPath);
  options.perUser = arguments.perUser;
  options.all = arguments.all;
  return RunHarvest(options, StandardOutput(), StandardError());
}
