#include "cli/commands/doctor_manifest_command.h"

#include <nlohmann/json.hpp>

#include "cli/output/doctor_text.h"
#include "cli/output/exit_codes.h"
#include "cli/output/json_output.h"
#include "cli/workers/manifest_workers.h"
#include "discovery/target_resolution.h"
#include "cli/workers/worker.h"
#include "discovery/class_lookup.h"
#include "discovery/loader_search.h"
#include "discovery/pe_image.h"

namespace {


bool IsProgram(const std::wstring& path) {
  PeImage image;
  return image.Open(path) && image.IsPe() && !image.IsDll();
}

StepStatus Overall(const ManifestDiagnosis& diagnosis) {
  if (diagnosis.failed) return StepStatus::Fail;
  for (const AssemblyDiagnosis& assembly : diagnosis.assemblies) {
    for (const DoctorStep& step : assembly.steps)
      if (step.status == StepStatus::Warn) return StepStatus::Warn;
    for (const ManifestClassResult& result : assembly.classes)
      if (result.status == StepStatus::Warn) return StepStatus::Warn;
  }
  return StepStatus::Ok;
}

}  // namespace

void WriteManifestDiagnosis(const ManifestDiagnosis& diagnosis, bool json, Output& out) {
  if (json) {
    nlohmann::json assemblies = nlohmann::json::array();
    for (const AssemblyDiagnosis& assembly : diagnosis.assemblies) {
      nlohmann::json steps = nlohmann::json::array(), classes = nlohmann::json::array();
      for (const DoctorStep& step : assembly.steps)
        steps.push_back({{"step", step.step},
                         {"status", StepStatusName(step.status)},
                         {"detail", step.detail},
                         {"remedy", step.remedy.empty() ? nlohmann::json() : nlohmann::json(step.remedy)}});
      for (const ManifestClassResult& result : assembly.classes)
        classes.push_back({{"clsid", result.clsid},
                           {"progid", result.progId.empty() ? nlohmann::json() : nlohmann::json(result.progId)},
                           {"file", result.file},
                           {"servedBy", result.servedBy.empty() ? nlohmann::json() : nlohmann::json(result.servedBy)},
                           {"status", StepStatusName(result.status)},
                           {"detail", result.detail}});
      assemblies.push_back({{"name", assembly.name}, {"manifest", assembly.manifest}, {"steps", steps}, {"classes", classes}});
    }
    WriteJson({{"schema", 1},
               {"target", diagnosis.target},
               {"manifest", diagnosis.manifest.empty() ? nlohmann::json() : nlohmann::json(diagnosis.manifest)},
               {"verdict", StepStatusName(Overall(diagnosis))},
               {"verdictLine", diagnosis.verdict},
               {"assemblies", assemblies}},
              out);
    return;
  }
  out.Utf8(diagnosis.target + ": the manifest " + diagnosis.manifest + "\r\n");
  for (const AssemblyDiagnosis& assembly : diagnosis.assemblies) {
    out.Utf8("assembly " + (assembly.name.empty() ? std::string("(no name)") : assembly.name) + ", " + assembly.manifest + "\r\n");
    for (const DoctorStep& step : assembly.steps) WriteStepLine(out, step.status, step.step, step.detail, step.remedy);
    for (const ManifestClassResult& result : assembly.classes)
      WriteStepLine(out, result.status, result.progId.empty() ? "class" : "progid",
           (result.progId.empty() ? result.clsid : result.progId + " (" + result.clsid + ")") + ": " + result.detail, {});
  }
  out.Utf8(diagnosis.verdict + "\r\n");
}

std::optional<int> RunDoctorRegistrationFree(const DoctorCommandOptions& options, Output& out, Output& err) {
  if (!IsExistingFile(options.target)) return std::nullopt;
  const std::wstring path = FullPath(options.target);
  WorkerManifestHelpers helpers(TimeoutMs(options.timeoutSeconds));
  std::shared_ptr<DoctorFiles> files = NewDoctorFiles();
  std::optional<ManifestDiagnosis> diagnosis;
  if (IsAssemblyManifest(path)) {
    diagnosis = DiagnoseManifestFile(path, helpers, *files);
  } else if (IsProgram(path)) {
    diagnosis = DiagnoseProgramManifest(path, helpers, *files);
    // A program without a manifest, or whose manifest declares no class and is sound, goes
    // doctor's way: the classes whose server it is (in process or as their LocalServer32), or
    // that it serves none.
    if (!diagnosis || (!diagnosis->failed && diagnosis->classes == 0)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  WriteManifestDiagnosis(*diagnosis, options.json, out);
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return diagnosis->failed ? EXIT_SOME_FAILED : EXIT_OK;
}
