#include "discovery/doctor_manifest.h"

#include "common/utf8.h"
#include "discovery/doctor_steps.h"
#include "discovery/loader_search.h"
#include "discovery/pe_image.h"
#include "discovery/pe_manifest.h"

namespace {

// An assembly read for the context, with where its files lie.
struct ReadAssembly {
  AssemblyDiagnosis diagnosis;
  ManifestDocument document;
  std::wstring folder;
};

std::string Hex(HRESULT result) { return HexCode(static_cast<unsigned long>(result)); }

std::string LoadErrorText(DWORD error) {
  switch (error) {
    case 0: return "LoadLibraryExW loads it, so the server doesn't serve it";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "LoadLibraryExW: the file doesn't exist (error " + std::to_string(error) + ")";
    case ERROR_MOD_NOT_FOUND: return "LoadLibraryExW: a DLL it needs is missing (error 126; ctrlscope-cli doctor FILE names it)";
    case ERROR_BAD_EXE_FORMAT: return "LoadLibraryExW: a DLL of another architecture (error 193)";
    default: return "LoadLibraryExW fails with error " + std::to_string(error);
  }
}

std::wstring ThreadingModelOf(const ManifestComClass& added) { return Utf8ToWide(added.threadingModel); }

// Each class, each ProgID and each library of the assemblies, as the worker creates them.
struct Planned {
  size_t assembly;
  ActivationItem item;
  std::string clsid, progId;
};

std::vector<Planned> Plan(const std::vector<ReadAssembly>& assemblies) {
  std::vector<Planned> planned;
  for (size_t a = 0; a < assemblies.size(); ++a) {
    for (const ManifestFileEntry& file : assemblies[a].document.files) {
      if (file.name.empty() || file.name.find_first_of("\\/:") != std::string::npos) continue;
      const std::wstring path = assemblies[a].folder + L"\\" + Utf8ToWide(file.name);
      for (const ManifestComClass& added : file.classes) {
        if (added.hasClsid)
          planned.push_back({a, {ActivationItem::Kind::Class, Utf8ToWide(added.clsid), ThreadingModelOf(added), 0, 0, path}, added.clsid, {}});
        for (const std::string& progId : added.progIds)
          if (!progId.empty())
            planned.push_back({a, {ActivationItem::Kind::ProgId, Utf8ToWide(progId), ThreadingModelOf(added), 0, 0, path}, added.clsid, progId});
      }
      for (const ManifestTypeLib& library : file.typeLibraries) {
        unsigned major = 0, minor = 0;
        if (sscanf(library.version.c_str(), "%u.%u", &major, &minor) != 2) continue;
        planned.push_back({a,
                           {ActivationItem::Kind::TypeLibrary, Utf8ToWide(library.tlbid), {}, static_cast<WORD>(major),
                            static_cast<WORD>(minor), path},
                           library.tlbid + " " + library.version, {}});
      }
    }
  }
  return planned;
}

void Record(const Planned& planned, const ActivationAnswer& answer, AssemblyDiagnosis& diagnosis) {
  const std::string expected = WideToUtf8(planned.item.expectedFile);
  const std::string module = WideToUtf8(answer.module);
  if (planned.item.kind == ActivationItem::Kind::TypeLibrary) {
    DoctorStep step{"typelib", StepStatus::Ok, {}, {}, {}};
    const std::string what = "the library " + planned.clsid;
    if (!answer.problem.empty()) {
      step.status = StepStatus::Fail;
      step.detail = what + ": " + answer.problem;
    } else if (FAILED(answer.result)) {
      step.status = StepStatus::Fail;
      step.detail = what + ": LoadRegTypeLib or QueryPathOfRegTypeLib under the context answers " + Hex(answer.result);
    } else if (!answer.servedByExpected) {
      step.status = StepStatus::Fail;
      step.detail = what + " is found as " + module + ", a registration elsewhere, not the manifest's " + expected;
    } else {
      step.detail = what + ": LoadRegTypeLib and QueryPathOfRegTypeLib under the context name " + module + " (the manifest)";
    }
    if (step.status == StepStatus::Fail) {
      step.cause = step.detail;
      step.remedy = "put the library in the manifest's file (a TYPELIB resource) with the <typelib> version it declares";
    }
    diagnosis.steps.push_back(std::move(step));
    return;
  }
  ManifestClassResult result{planned.clsid, planned.progId, expected, module, StepStatus::Ok, {}};
  const std::string made = planned.progId.empty() ? "" : "created through its ProgID: ";
  if (!answer.problem.empty()) {
    result.status = StepStatus::Fail;
    result.detail = made + answer.problem;
  } else if (FAILED(answer.result)) {
    result.status = StepStatus::Fail;
    result.detail = made + "not created (" + Hex(answer.result) + ")";
    if (answer.result == E_ACCESSDENIED || answer.result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
      result.detail += ": " + LoadErrorText(answer.loadError);
  } else if (answer.throughProxy) {
    result.status = StepStatus::Warn;
    result.detail = made + "reached through a proxy: not proved by its module";
  } else if (answer.servedByExpected) {
    result.detail = made + "served by " + module + " (the manifest)";
  } else if (answer.handedOver) {
    result.status = StepStatus::Warn;
    result.detail = made + "served by " + module + ", to which the manifest's " + WideToUtf8(FileNameOf(planned.item.expectedFile)) +
                    " (loaded) hands the class: not proved by its module";
  } else if (!answer.sameNameModule.empty()) {
    result.status = StepStatus::Fail;
    result.detail = made + "served by " + module + ": a DLL named " + WideToUtf8(FileNameOf(planned.item.expectedFile)) + " (" +
                    WideToUtf8(answer.sameNameModule) + ") was loaded in the process already, and the platform used it, not the manifest's file";
  } else {
    result.status = StepStatus::Fail;
    result.detail = made + "served by " + (module.empty() ? std::string("a module that can't be named") : module) +
                    ", a registration elsewhere, not the manifest: it works here and breaks on a machine without that registration";
  }
  diagnosis.classes.push_back(std::move(result));
}

std::string ContextErrorText(DWORD error) {
  switch (error) {
    case 14001: return "error 14001 (ERROR_SXS_CANT_GEN_ACTCTX): the manifest or an assembly it depends on is refused or missing";
    case ERROR_FILE_NOT_FOUND: return "error 2: the manifest can't be found";
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
    case ERROR_RESOURCE_NAME_NOT_FOUND: return "error " + std::to_string(error) + ": the program has no manifest resource 1";
    default: return "error " + std::to_string(error);
  }
}

// Creates everything under the context and finishes the diagnosis: steps, classes and verdict.
ManifestDiagnosis Finish(ManifestDiagnosis diagnosis, std::vector<ReadAssembly> assemblies, const ActivationSource& source,
                         WORD machine, ManifestHelpers& helpers) {
  const std::vector<Planned> planned = Plan(assemblies);
  ActivationRun run;
  if (!planned.empty()) {
    std::vector<ActivationItem> items;
    for (const Planned& p : planned) items.push_back(p.item);
    run = helpers.Activate(source, machine, items);
    AssemblyDiagnosis& first = assemblies.front().diagnosis;
    if (!run.problem.empty()) {
      first.steps.push_back({"context", StepStatus::Fail, run.problem, "run the ctrlscope-cli of the manifest's architecture", run.problem});
    } else if (run.contextError != 0) {
      const std::string detail = "CreateActCtxW on " + diagnosis.manifest + ": " + ContextErrorText(run.contextError);
      first.steps.push_back({"context", StepStatus::Fail, detail,
                             "fix what the steps above name; an assembly it depends on must lie beside the program", detail});
    } else {
      first.steps.push_back({"context", StepStatus::Ok, "CreateActCtxW made the context from " + diagnosis.manifest + ", and it activates", {}, {}});
      for (size_t i = 0; i < planned.size() && i < run.answers.size(); ++i)
        Record(planned[i], run.answers[i], assemblies[planned[i].assembly].diagnosis);
    }
  }
  std::string cause;
  size_t classes = 0;
  for (ReadAssembly& assembly : assemblies) {
    for (const DoctorStep& step : assembly.diagnosis.steps)
      if (step.status == StepStatus::Fail && cause.empty()) cause = step.step + ": " + step.cause;
    for (const ManifestClassResult& result : assembly.diagnosis.classes) {
      ++classes;
      if (result.status == StepStatus::Fail && cause.empty())
        cause = (result.progId.empty() ? result.clsid : result.progId) + ": " + result.detail;
    }
    diagnosis.assemblies.push_back(std::move(assembly.diagnosis));
  }
  diagnosis.failed = !cause.empty();
  diagnosis.classes = classes;
  if (diagnosis.failed)
    diagnosis.verdict = diagnosis.target + ": can't: " + cause;
  else if (classes == 0)
    diagnosis.verdict = diagnosis.target + ": its manifest names no registration-free class";
  else
    diagnosis.verdict = diagnosis.target + ": every registration-free class is served by its manifest";
  return diagnosis;
}

WORD MachineOrOwn(WORD machine) { return machine ? machine : (sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386); }

bool IsPlatformAssembly(const ManifestIdentity& identity) {
  return identity.name.rfind("Microsoft.", 0) == 0 || identity.name.rfind("microsoft.", 0) == 0;
}

// The private assembly a dependency names, found as the loader finds it beside the program:
// NAME.dll with its manifest as resource 1, NAME.manifest, NAME\NAME.dll, NAME\NAME.manifest.
void Probe(const ManifestIdentity& dependency, const std::wstring& programFolder, AssemblyDiagnosis& program,
           std::vector<ReadAssembly>& found, DoctorFiles& files) {
  const std::string name = dependency.name;
  const std::string at = "line " + std::to_string(dependency.line) + ": ";
  if (IsPlatformAssembly(dependency)) {
    program.steps.push_back({"assemblies", StepStatus::Ok,
                             at + name + ": a shared assembly of the platform's side-by-side store, not looked for beside the program "
                                         "(the context's creation finds it or fails)",
                             {}, {}});
    return;
  }
  const std::wstring wide = Utf8ToWide(name);
  const struct {
    std::wstring path, folder;
    bool dll;
  } candidates[] = {{programFolder + L"\\" + wide + L".dll", programFolder, true},
                    {programFolder + L"\\" + wide + L".manifest", programFolder, false},
                    {programFolder + L"\\" + wide + L"\\" + wide + L".dll", programFolder + L"\\" + wide, true},
                    {programFolder + L"\\" + wide + L"\\" + wide + L".manifest", programFolder + L"\\" + wide, false}};
  std::string looked;
  for (const auto& candidate : candidates) {
    looked += (looked.empty() ? "" : ", ") + WideToUtf8(candidate.path);
    const DWORD attributes = GetFileAttributesW(candidate.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    std::optional<std::string> bytes;
    std::string where = WideToUtf8(candidate.path);
    if (candidate.dll) {
      PeImage image;
      if (image.Open(candidate.path) && image.IsPe()) bytes = ManifestResource(image, 1);
      if (!bytes) {
        const std::string detail = at + name + ": " + where + " is found first and has no manifest resource 1: the loader stops there";
        program.steps.push_back({"assemblies", StepStatus::Fail, detail,
                                 "name the assembly otherwise than its DLLs (the loader probes NAME.dll first)", detail});
        return;
      }
      where = "resource 1 of " + where;
    } else {
      bytes = ReadSmallFile(candidate.path);
    }
    program.steps.push_back({"assemblies", StepStatus::Ok, at + name + " is " + where + " (language subfolders are not probed)", {}, {}});
    ReadAssembly assembly;
    assembly.document = ReadManifest(bytes.value_or(std::string()));
    assembly.folder = candidate.folder;
    assembly.diagnosis.name = name;
    assembly.diagnosis.manifest = where;
    WORD machine = 0;
    assembly.diagnosis.steps = StaticManifestSteps(assembly.document, assembly.folder, name, files, &machine);
    if (!dependency.version.empty() && assembly.document.identity.present && assembly.document.identity.version != dependency.version) {
      const std::string detail = at + "the program asks for " + name + " " + dependency.version + ", and " + where + " is version " +
                                 assembly.document.identity.version;
      program.steps.push_back({"assemblies", StepStatus::Fail, detail,
                               "give the dependency the assembly's version: a private assembly is found by its exact version", detail});
    }
    found.push_back(std::move(assembly));
    return;
  }
  const std::string detail = at + name + " is found nowhere: looked for " + looked + " (language subfolders are not probed)";
  program.steps.push_back({"assemblies", StepStatus::Fail, detail,
                           "put the assembly's manifest as " + name + ".manifest beside the program, with its files", detail});
}

}  // namespace

ManifestDiagnosis DiagnoseManifestFile(const std::wstring& path, ManifestHelpers& helpers, DoctorFiles& files) {
  ManifestDiagnosis diagnosis;
  const std::wstring full = FullPath(path);
  diagnosis.target = WideToUtf8(FileNameOf(full));
  diagnosis.manifest = WideToUtf8(full);
  ReadAssembly assembly;
  assembly.folder = FolderOf(full);
  std::optional<std::string> bytes = ReadSmallFile(full);
  WORD machine = 0;
  if (!bytes) {
    const std::string detail = diagnosis.manifest + " can't be read, or is larger than 4 MB";
    assembly.diagnosis.steps.push_back({"xml", StepStatus::Fail, detail, "give doctor the manifest file itself", detail});
    assembly.diagnosis.manifest = diagnosis.manifest;
    diagnosis.failed = true;
    diagnosis.verdict = diagnosis.target + ": can't: xml: " + detail;
    diagnosis.assemblies.push_back(std::move(assembly.diagnosis));
    return diagnosis;
  }
  assembly.document = ReadManifest(*bytes);
  assembly.diagnosis.steps = StaticManifestSteps(assembly.document, assembly.folder, {}, files, &machine);
  assembly.diagnosis.name = assembly.document.identity.name;
  assembly.diagnosis.manifest = diagnosis.manifest;
  std::vector<ReadAssembly> assemblies;
  assemblies.push_back(std::move(assembly));
  return Finish(std::move(diagnosis), std::move(assemblies), {full, false, FolderOf(full)}, MachineOrOwn(machine), helpers);
}

std::optional<ManifestDiagnosis> DiagnoseProgramManifest(const std::wstring& program, ManifestHelpers& helpers,
                                                         DoctorFiles& files) {
  const std::wstring full = FullPath(program);
  const std::wstring folder = FolderOf(full);
  PeImage image;
  if (!image.Open(full) || !image.IsPe()) return std::nullopt;
  const WORD machine = image.Machine();
  ManifestDiagnosis diagnosis;
  diagnosis.target = WideToUtf8(FileNameOf(full));
  ActivationSource source;
  std::optional<std::string> bytes = ManifestResource(image, 1);
  std::string which;
  if (bytes) {
    diagnosis.manifest = "resource 1 of " + WideToUtf8(full);
    which = "its RT_MANIFEST resource 1 (the platform reads it before " + diagnosis.target + ".manifest)";
    source = {full, true, folder};
  } else {
    const std::wstring external = full + L".manifest";
    bytes = ReadSmallFile(external);
    if (!bytes) return std::nullopt;
    diagnosis.manifest = WideToUtf8(external);
    which = diagnosis.manifest + " beside it (it has no RT_MANIFEST resource 1)";
    source = {external, false, folder};
  }
  ReadAssembly own;
  own.folder = folder;
  own.document = ReadManifest(*bytes);
  own.diagnosis.name = diagnosis.target;
  own.diagnosis.manifest = diagnosis.manifest;
  own.diagnosis.steps.push_back({"manifest", StepStatus::Ok, "the program's manifest is " + which, {}, {}});
  if (!own.document.xml.root) {
    WORD ignored = 0;
    for (DoctorStep& step : StaticManifestSteps(own.document, folder, {}, files, &ignored)) own.diagnosis.steps.push_back(std::move(step));
  } else {
    // An application's manifest need not name files; what it names follows the assembly rules.
    WORD ownMachine = machine;
    for (DoctorStep& step : StaticManifestSteps(own.document, folder, {}, files, &ownMachine)) {
      if (step.step == "identity" && !own.document.identity.present) {
        step.status = StepStatus::Warn;
        step.remedy = "give the application's manifest an <assemblyIdentity> (Windows' tools expect one)";
        step.cause.clear();
      }
      if (step.step == "identity" && own.document.identity.present && step.detail.find("is the base name of") != std::string::npos)
        continue;  // an application may be named like its own program
      own.diagnosis.steps.push_back(std::move(step));
    }
  }
  std::vector<ReadAssembly> assemblies;
  assemblies.push_back(std::move(own));
  if (assemblies.front().document.xml.root) {
    const std::vector<ManifestIdentity> dependencies = assemblies.front().document.dependencies;
    if (dependencies.empty())
      assemblies.front().diagnosis.steps.push_back({"assemblies", StepStatus::Ok, "the manifest depends on no assembly", {}, {}});
    std::vector<ReadAssembly> found;
    for (const ManifestIdentity& dependency : dependencies) Probe(dependency, folder, assemblies.front().diagnosis, found, files);
    for (ReadAssembly& assembly : found) assemblies.push_back(std::move(assembly));
  }
  return Finish(std::move(diagnosis), std::move(assemblies), source, machine, helpers);
}
