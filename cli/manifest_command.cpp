#include "cli/manifest_command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <set>

#include "cli/argument_check.h"
#include "cli/crash_report.h"
#include "cli/doctor_manifest_command.h"
#include "cli/exit_codes.h"
#include "cli/idl_command.h"
#include "cli/manifest_workers.h"
#include "cli/target.h"
#include "cli/worker.h"
#include "discovery/class_lookup.h"
#include "discovery/loader_search.h"
#include "discovery/pe_image.h"
#include "discovery/pe_imports.h"
#include "registration/assembly_name.h"
#include "registration/escaped_keys.h"
#include "registration/side_by_side_manifest.h"

namespace {

constexpr size_t kMostCopiedDependencies = 200;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

void Warn(Output& err, const std::string& text) { err.Utf8("ctrlscope-cli: warning: " + text + "\r\n"); }

// A folder of the temporary folder for the copy that --verify proves, removed with all it holds.
class VerifyFolder {
 public:
  VerifyFolder() {
    wchar_t temp[MAX_PATH] = {};
    if (!GetTempPathW(MAX_PATH, temp)) return;
    for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::wstring candidate = std::wstring(temp) + L"ctrlscope-verify-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
      if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
    }
  }
  ~VerifyFolder() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    if (!path_.empty()) RemoveDirectoryW(path_.c_str());
  }
  VerifyFolder(const VerifyFolder&) = delete;
  VerifyFolder& operator=(const VerifyFolder&) = delete;
  const std::wstring& Path() const { return path_; }
  bool Copy(const std::wstring& from) {
    const std::wstring to = path_ + L"\\" + FileNameOf(from);
    if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) return false;
    files_.push_back(to);
    return true;
  }
  bool Write(const std::wstring& name, const std::string& bytes) {
    const std::wstring to = path_ + L"\\" + name;
    std::string reason;
    if (!WriteReplacingFile(to, bytes, reason)) return false;
    files_.push_back(to);
    return true;
  }

 private:
  std::wstring path_;
  std::vector<std::wstring> files_;
};

// The DLLs of the servers' folder that the servers need, directly or through each other: what a
// copy needs beside them so that a server loads there as it loads here.
std::vector<std::wstring> DependenciesBeside(const std::vector<std::wstring>& servers) {
  const std::wstring folder = FolderOf(servers.front());
  std::set<std::wstring> seen;
  for (const std::wstring& server : servers) seen.insert(Lower(FileNameOf(server)));
  std::vector<std::wstring> pending = servers, found;
  while (!pending.empty() && found.size() < kMostCopiedDependencies) {
    const std::wstring file = pending.back();
    pending.pop_back();
    PeImage image;
    if (!image.Open(file) || !image.IsPe()) continue;
    std::vector<std::string> names = ImportedDlls(image);
    for (const std::string& name : DelayImportedDlls(image)) names.push_back(name);
    for (const std::string& name : names) {
      const std::wstring wide = Utf8ToWide(name);
      if (!seen.insert(Lower(wide)).second) continue;
      const std::wstring beside = folder + L"\\" + wide;
      if (!IsExistingFile(beside)) continue;
      found.push_back(beside);
      pending.push_back(beside);
    }
  }
  return found;
}

// What a server adds to the manifest: its registration, or its type libraries when it doesn't
// register itself or its registration fails. Empty with *failure set when it can't be harvested.
std::optional<ManifestServer> ServerOf(const std::wstring& path, DWORD timeoutMs, Output& err, std::string& failure) {
  const std::string shown = WideToUtf8(path);
  ManifestServer server{path, std::nullopt, {}};
  const ClassesRootNames before = ReadClassesRootNames();
  HarvestResult harvested = HarvestInWorker(path, timeoutMs);
  if (harvested.registration) {
    const std::vector<std::string> escaped = RemoveEscapedKeys(before, SummarizeRegistration(*harvested.registration));
    for (const std::string& key : escaped)
      Warn(err, shown + ": its registration wrote " + key + " past the redirection (the platform takes a registry view "
                        "named in a write past it); removed again");
  }
  std::string why;
  if (harvested.registration && harvested.registration->complete) {
    RegistrationSummary summary = SummarizeRegistration(*harvested.registration);
    if (!summary.classes.empty()) {
      server.registration = std::move(summary);
      return server;
    }
    why = "registers no class";
  } else if (harvested.registration) {
    why = "its registration fails (" + PlatformCodeText(harvested.registration->result) + ")";
  } else if (harvested.problem == HarvestProblem::NoEntryPoint) {
    why = "it doesn't register itself (no DllRegisterServer)";
  } else {
    failure = shown + ": " + harvested.error;
    return std::nullopt;
  }
  std::optional<LibraryFacts> facts;
  const Outcome read = ReadGuarded(("reading the library of " + shown).c_str(), [&] {
    facts = ReadLibraryFacts(path);
    return Outcome();
  });
  if (read.Failed() || !facts) {
    failure = shown + ": " + why + ", and it holds no type library to take its classes from";
    return std::nullopt;
  }
  Warn(err, shown + ": " + why + ": its classes are taken from its type library");
  server.libraries.push_back(std::move(*facts));
  return server;
}

int Verify(const ManifestOptions& options, const SideBySideManifest& manifest, const std::string& text,
           const std::vector<std::wstring>& servers, Output& report, Output& err) {
  VerifyFolder copy;
  if (copy.Path().empty()) return Fail(err, "--verify: no folder could be made in the temporary folder");
  const std::wstring manifestName = manifest.name + L".manifest";
  if (!copy.Write(manifestName, text)) return Fail(err, "--verify: the manifest could not be written into the copy");
  for (const std::wstring& server : servers)
    if (!copy.Copy(server)) return Fail(err, "--verify: " + WideToUtf8(server) + " could not be copied");
  for (const std::wstring& dependency : DependenciesBeside(servers))
    if (!copy.Copy(dependency)) return Fail(err, "--verify: " + WideToUtf8(dependency) + " could not be copied");
  WorkerManifestHelpers helpers(TimeoutMs(options.timeoutSeconds));
  std::shared_ptr<DoctorFiles> files = NewDoctorFiles();
  const ManifestDiagnosis diagnosis = DiagnoseManifestFile(copy.Path() + L"\\" + manifestName, helpers, *files);
  report.Utf8("verified on a copy in " + WideToUtf8(copy.Path()) + " (removed afterwards):\r\n");
  WriteManifestDiagnosis(diagnosis, false, report);
  if (!report.Flush()) return Fail(err, "the output could not be written");
  bool served = !diagnosis.assemblies.empty() && !diagnosis.failed;
  for (const AssemblyDiagnosis& assembly : diagnosis.assemblies)
    for (const ManifestClassResult& result : assembly.classes) served = served && result.status == StepStatus::Ok;
  return served ? EXIT_OK : EXIT_SOME_FAILED;
}

}  // namespace

int RunManifest(const ManifestOptions& options, Output& out, Output& err) {
  const CommandHelp* help = FindCommandHelp("manifest");
  std::vector<std::wstring> servers;
  std::vector<std::wstring> names;
  WORD machine = 0;
  for (const std::wstring& file : options.files) {
    const std::string shown = WideToUtf8(file);
    if (!IsExistingFile(file)) return Fail(err, shown + ": no such file");
    const std::wstring full = FullPath(file);
    PeImage image;
    if (!image.Open(full)) return Fail(err, shown + ": the file can't be read");
    if (!image.IsPe()) return Fail(err, shown + ": no PE image");
    if (!image.IsDll()) return UsageError(shown + " is no DLL: a manifest names in-process servers", help);
    for (const std::wstring& before : servers)
      if (Lower(before) == Lower(full)) return UsageError(shown + " is given twice", help);
    if (!servers.empty() && !SameFolder(FolderOf(full), FolderOf(servers.front())))
      return UsageError(shown + " is not in the folder of " + WideToUtf8(servers.front()) +
                            ": a manifest's files lie beside it, in one folder",
                        help);
    if (!servers.empty() && image.Machine() != machine)
      return UsageError(shown + " is " + PeMachineName(image) + ", " + WideToUtf8(servers.front()) +
                            " another architecture: one manifest is for one architecture",
                        help);
    machine = image.Machine();
    servers.push_back(full);
    names.push_back(FileNameOf(full));
  }
  if (!options.output.empty())
    for (const std::wstring& server : servers)
      if (Lower(FullPath(options.output)) == Lower(server))
        return UsageError("--output names the server " + WideToUtf8(server) + ", which the manifest would replace", help);
  const std::wstring name = options.name.empty() ? DefaultAssemblyName(names.front()) : options.name;
  if (std::string problem = AssemblyNameProblem(name, names); !problem.empty())
    return UsageError("the assembly's name " + problem, help);
  std::wstring version = options.version;
  if (!version.empty() && !IsAssemblyVersion(WideToUtf8(version)))
    return UsageError("--version takes four numbers, each 0 to 65535 (1.0.0.0), not \"" + WideToUtf8(version) + "\"", help);
  if (version.empty()) version = FileVersionOf(servers.front());
  if (version.empty()) version = L"1.0.0.0";
  const std::string architecture = ProcessorArchitectureOf(machine);
  if (architecture.empty()) return Fail(err, WideToUtf8(servers.front()) + ": a machine that no manifest of this program names");

  std::vector<ManifestServer> harvested;
  for (const std::wstring& server : servers) {
    std::string failure;
    std::optional<ManifestServer> read = ServerOf(server, TimeoutMs(options.timeoutSeconds), err, failure);
    if (!read) return Fail(err, failure);
    harvested.push_back(std::move(*read));
  }
  ManifestBuild build = BuildManifest(harvested, name, version, architecture);
  for (const std::string& warning : build.warnings) Warn(err, warning);
  if (!build.errors.empty()) {
    for (size_t i = 0; i + 1 < build.errors.size(); ++i) err.Utf8("ctrlscope-cli: " + build.errors[i] + "\r\n");
    return Fail(err, build.errors.back());
  }
  const std::string text = ManifestXml(build.manifest);
  const std::string dependency = DependencyXml(build.manifest);
  const std::string where = "Put the manifest as " + WideToUtf8(name) + ".manifest beside the application, with " +
                            (servers.size() == 1 ? WideToUtf8(names.front()) : std::string("the servers")) +
                            ", and the dependency into the application's manifest";
  if (int written = WriteCommandOutput(text, options.output, out, err); written != EXIT_OK) return written;
  if (options.output.empty()) {
    err.Utf8(where + ":\r\n" + dependency);
  } else {
    const std::wstring dependencyFile = FolderOf(FullPath(options.output)) + L"\\" + name + L".dependency.xml";
    std::string reason;
    if (!WriteReplacingFile(dependencyFile, dependency, reason))
      return Fail(err, WideToUtf8(dependencyFile) + ": the file could not be written: " + reason);
    err.Utf8(where + " (written to " + WideToUtf8(dependencyFile) + ").\r\n");
  }
  if (!err.Flush()) return EXIT_FAILED;
  if (!options.verify) return EXIT_OK;
  return Verify(options, build.manifest, text, servers, options.output.empty() ? err : out, err);
}

CLI::App* AddManifestCommand(CLI::App& app, ManifestArguments& arguments) {
  CLI::App* command = app.add_subcommand("manifest");
  command->add_option("FILE", arguments.files)->required()->expected(1, -1);
  arguments.nameOption = command->add_option("--name", arguments.name, "an assembly name");
  arguments.versionOption = command->add_option("--version", arguments.version, "a version of four numbers");
  arguments.outputOption = command->add_option("--output", arguments.output, "a file name");
  command->add_flag("--verify", arguments.verify);
  arguments.timeoutOption = command->add_option("--timeout", arguments.timeout, "a positive number of seconds");
  return command;
}

int RunManifestCommand(const ManifestArguments& arguments) {
  const CommandHelp* help = FindCommandHelp("manifest");
  ManifestOptions options;
  for (const std::string& file : arguments.files) options.files.push_back(Utf8ToWide(file));
  for (const auto& [option, value, takes] : {std::tuple{arguments.nameOption, &arguments.name, "an assembly name"},
                                            std::tuple{arguments.versionOption, &arguments.version, "a version of four numbers"},
                                            std::tuple{arguments.outputOption, &arguments.output, "a file name"}})
    if (*option && value->empty()) return UsageError(std::string(option->get_name()) + " takes " + takes + ", not \"\"", help);
  if (*arguments.timeoutOption) {
    double seconds = 0;
    if (!CLI::detail::lexical_cast(arguments.timeout, seconds) || !std::isfinite(seconds) || seconds <= 0)
      return UsageError("--timeout takes a positive number of seconds, not \"" + arguments.timeout + "\"", help);
    options.timeoutSeconds = seconds;
  }
  options.name = Utf8ToWide(arguments.name);
  options.version = Utf8ToWide(arguments.version);
  options.output = Utf8ToWide(arguments.output);
  options.verify = arguments.verify;
  return RunManifest(options, StandardOutput(), StandardError());
}
