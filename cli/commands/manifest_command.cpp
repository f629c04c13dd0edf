#include "cli/commands/manifest_command.h"

#include <set>

#include "cli/command_line/argument_check.h"
#include "cli/command_line/command.h"
#include "cli/command_line/command_table.h"
#include "cli/workers/crash_report.h"
#include "cli/commands/doctor_manifest_command.h"
#include "cli/output/exit_codes.h"
#include "cli/commands/idl_command.h"
#include "cli/workers/manifest_workers.h"
#include "discovery/target_resolution.h"
#include "cli/workers/worker.h"
#include "discovery/class_lookup.h"
#include "discovery/loader_search.h"
#include "discovery/pe_image.h"
#include "discovery/pe_imports.h"
#include "discovery/assembly_name.h"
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
  // The capture finds and deletes what the registration wrote past the redirection.
  HarvestResult harvested = HarvestInWorker(path, timeoutMs);
  if (harvested.registration) {
    for (const CapturedKey& key : harvested.registration->pastRedirection)
      Warn(err, shown + ": its registration wrote " + WideToUtf8(key.path) + " past the redirection; deleted again");
    for (const std::wstring& place : harvested.registration->changedPastRedirection)
      Warn(err, shown + ": its registration changed " + WideToUtf8(place) + " past the redirection, which is left as it is");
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
  const Command* help = FindCommand("manifest");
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

namespace {

constexpr OptionDeclaration kManifestOptions[] = {
    {"FILE", OptionKind::Arguments},
    {"--name", OptionKind::Text},
    {"--version", OptionKind::Text},
    {"--output", OptionKind::File},
    {"--verify", OptionKind::Flag},
    {"--timeout", OptionKind::Seconds},
};

int RunManifestCommand(const GivenArguments& given, Output& out, Output& err) {
  ManifestOptions options;
  for (const std::string& file : given.Rest("FILE")) options.files.push_back(Utf8ToWide(file));
  options.name = given.Wide("--name");
  options.version = given.Wide("--version");
  options.output = given.Wide("--output");
  options.verify = given.Flag("--verify");
  options.timeoutSeconds = given.Seconds("--timeout", kHarvestTimeoutSeconds);
  return RunManifest(options, out, err);
}

}  // namespace

extern const Command manifestCommand = {
    {"manifest", "A registration-free manifest for in-process servers, made from the files alone",
     "manifest FILE... [--name NAME] [--version A.B.C.D] [--output FILE] [--verify] [--timeout SECONDS]",
     R"(  FILE               one or more DLLs or OCXs of one folder and one architecture (each one's
                     DllRegisterServer runs as harvest runs it, redirected into a scratch key;
                     a server that doesn't register itself gives its type library's classes)
  --name NAME        the assembly's name (default: the first file's base name and .sxs)
  --version A.B.C.D  the assembly's version (default: the first file's version, else 1.0.0.0)
  --output FILE      the file to write the manifest to instead of standard output; the
                     dependency for the application's manifest goes beside it as NAME.dependency.xml
  --verify           prove the manifest on a copy in a new temporary folder: each class created
                     under it must be served by the copy's file
  --timeout SECONDS  how long each server's registration and each creation may take (default 30)
)",
     R"(Without --output the dependency for the application's manifest goes to standard error.
Exit codes: 0 written (with --verify: every class served from the copy); 1 a file can't be read
or harvested, or two classes claim one ProgID, or two files one class; 2 usage error (files of
two folders or architectures, a name the loader can't find); 3 --verify found a class that the
copy's file doesn't serve.
)",
     R"(ctrlscope-cli manifest C:\Windows\System32\scrrun.dll --output scrrun.sxs.manifest
ctrlscope-cli manifest C:\Windows\System32\scrrun.dll --name Example.Scripting --version 1.0.0.0
)"},
    kManifestOptions, RunManifestCommand, kNoTraits};
