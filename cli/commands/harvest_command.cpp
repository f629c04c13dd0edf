#include "cli/commands/harvest_command.h"

#include "cli/command_line/argument_check.h"
#include "cli/command_line/command.h"
#include "cli/command_line/command_table.h"

#include "cli/output/exit_codes.h"
#include "cli/workers/worker.h"
#include "cli/output/harvest_forms.h"
#include "cli/output/harvest_keys.h"
#include "cli/commands/idl_command.h"
#include "cli/output/json_output.h"
#include "registration/harvest_capture.h"

namespace {

void Warn(Output& err, const std::string& message) {
  err.Utf8("ctrlscope-cli: warning: " + message + "\r\n");
  err.Flush();
}

std::string FailureText(const CapturedRegistration& registration) {
  std::string text = "DllRegisterServer failed with " + ResultText(registration.result);
  if (const char* name = SelfRegErrorName(registration.result)) text += std::string(" (") + name + ")";
  size_t written = 0;
  for (size_t i = 0; i < registration.keys.size(); ++i) written += IsWrittenKey(registration, i) ? 1 : 0;
  text += written == 0 ? " before it wrote anything"
                       : " after writing " + std::to_string(written) + (written == 1 ? " key" : " keys") +
                             ", shown as incomplete";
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
    return UsageError("a .reg file is UTF-16: give --output FILE", FindCommand("harvest"));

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
  if (!registration.pastRedirection.empty())
    Warn(err, name + ": the registration wrote " + std::to_string(registration.pastRedirection.size()) +
                  " keys into the other registry view, past the redirection (this platform registers a library's "
                  "interfaces in both views); they were deleted again and are not in the capture");
  if (!registration.complete) return Fail(err, name + ": " + FailureText(registration));
  for (const std::wstring& place : registration.changedPastRedirection)
    Warn(err, name + ": the registration changed the subkeys of " + WideToUtf8(place) +
                  " in the real registry, past the redirection: what it wrote there can't be told from what was there");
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

namespace {

constexpr const char* kWritesKeys = "--reg --wix";
constexpr const char* kWritesKeysWhy =
    "--server-path, --per-user and --all say how --reg and --wix write the keys: give one of them";

constexpr OptionDeclaration kHarvestOptions[] = {
    {"FILE", OptionKind::Argument},
    {"--reg", OptionKind::Form},
    {"--wix", OptionKind::Form},
    {"--json", OptionKind::Form},
    {"--output", OptionKind::File},
    {"--server-path", OptionKind::File, kWritesKeys, kWritesKeysWhy},
    {"--per-user", OptionKind::Flag},
    {"--all", OptionKind::Flag},
    {"--timeout", OptionKind::Seconds},
};

int RunHarvestCommand(const GivenArguments& given, Output& out, Output& err) {
  HarvestOptions options;
  options.file = given.Wide("FILE");
  options.form = given.Flag("--reg")    ? HarvestOptions::Form::Reg
                 : given.Flag("--wix")  ? HarvestOptions::Form::Wix
                 : given.Flag("--json") ? HarvestOptions::Form::Json
                                        : HarvestOptions::Form::Text;
  options.output = given.Wide("--output");
  options.serverPath = given.Wide("--server-path");
  options.perUser = given.Flag("--per-user");
  options.all = given.Flag("--all");
  // The table's checks hold options with values to what they need; these flags are held here.
  if ((options.perUser || options.all) && options.form != HarvestOptions::Form::Reg &&
      options.form != HarvestOptions::Form::Wix)
    return UsageError(kWritesKeysWhy, FindCommand("harvest"));
  options.timeoutSeconds = given.Seconds("--timeout", options.timeoutSeconds);
  return RunHarvest(options, out, err);
}

}  // namespace

extern const Command harvestCommand = {
    {"harvest", "What a server's DllRegisterServer writes, read from the file without registering it",
     "harvest FILE [--reg | --wix | --json] [--output FILE] [--server-path PATH] [--per-user] [--all] [--timeout SECONDS]",
     R"(  FILE               a DLL or OCX that registers itself (runs its DllRegisterServer, as regsvr32
                     does, with every registry write redirected into a scratch key)
  --reg              write a .reg file (UTF-16, as regedit writes it; needs --output)
  --wix              write a WiX v4 fragment
  --json             write one JSON document instead of text
  --output FILE      the file to write to instead of standard output
  --server-path PATH with --reg or --wix: the path the installed file will have
  --per-user         with --reg or --wix: the classes under HKEY_CURRENT_USER\Software\Classes
  --all              with --reg or --wix: the keys outside the class registration too
  --timeout SECONDS  how long DllRegisterServer may take (default 30)
)",
     R"(Exit codes: 0 the server registered itself (a warning for S_FALSE or nothing written); 1 the
file can't be harvested, doesn't load, or its registration failed, crashed or stalled; 2 usage
error.
)",
     R"(ctrlscope-cli harvest C:\Windows\System32\scrrun.dll
ctrlscope-cli harvest C:\Windows\System32\scrrun.dll --reg --output scrrun.reg
ctrlscope-cli harvest C:\Windows\System32\scrrun.dll --wix --output scrrun.wxs
)"},
    kHarvestOptions, RunHarvestCommand};
