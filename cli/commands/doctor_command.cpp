#include "cli/commands/doctor_command.h"

#include "cli/command_line/command.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <vector>

#include "cli/commands/doctor_manifest_command.h"
#include "cli/workers/companion.h"
#include "cli/workers/doctor_workers.h"
#include "cli/output/doctor_text.h"
#include "cli/output/exit_codes.h"
#include "cli/output/json_output.h"
#include "discovery/target_resolution.h"
#include "cli/workers/worker.h"
#include "common/guid_text.h"
#include "discovery/class_lookup.h"
#include "discovery/class_registration.h"
#include "discovery/local_server.h"
#include "discovery/server_machine.h"

namespace {

struct Diagnosed {
  std::optional<CLSID> clsid;  // none for a server file that no class names
  std::vector<ViewDiagnosis> views;
};

std::vector<RegistryView> AskedViews(const std::string& view) {
  std::vector<RegistryView> views;
  if (view != "64") views.push_back(RegistryView::Bits32);
  if (view != "32" && ViewExists(RegistryView::Bits64)) views.push_back(RegistryView::Bits64);
  return views;
}

// The name the class has in the first view that names it.
std::string ClassName(const CLSID& clsid, const std::vector<RegistryView>& views) {
  for (RegistryView view : views) {
    std::wstring name = ReadClassRegistration(clsid, view).wideName;
    if (name != L"<none>") return WideToUtf8(name);
  }
  return "<none>";
}

nlohmann::json ViewsJson(const std::vector<ViewDiagnosis>& views) {
  nlohmann::json list = nlohmann::json::array();
  for (const ViewDiagnosis& view : views) {
    nlohmann::json steps = nlohmann::json::array();
    for (const DoctorStep& step : view.steps)
      steps.push_back({{"step", step.step},
                       {"status", StepStatusName(step.status)},
                       {"detail", step.detail},
                       {"remedy", step.remedy.empty() ? nlohmann::json() : nlohmann::json(step.remedy)}});
    list.push_back({{"view", static_cast<int>(view.view)},
                    {"verdict", StepStatusName(Verdict(view))},
                    {"created", view.created ? nlohmann::json(*view.created) : nlohmann::json()},
                    {"steps", std::move(steps)}});
  }
  return list;
}

void WriteText(const std::vector<ViewDiagnosis>& views, Output& out) {
  for (const ViewDiagnosis& view : views) {
    out.Utf8(std::string(view.view == RegistryView::Bits64 ? "64" : "32") + "-bit hosts\r\n");
    for (const DoctorStep& step : view.steps) WriteStepLine(out, step.status, step.step, step.detail, step.remedy);
    out.Utf8(VerdictLine(view) + "\r\n");
  }
}

}  // namespace

int RunDoctor(const DoctorCommandOptions& options, Output& out, Output& err) {
  std::string error;
  std::optional<Target> target = ResolveTarget(options.target, error, TargetScope::AnyView);
  if (!target) return Fail(err, error);
  // A manifest file (by its content) and a program with a manifest: their registration-free classes.
  if (target->kind == Target::Kind::File)
    if (std::optional<int> registrationFree = RunDoctorRegistrationFree(options, out, err)) return *registrationFree;
  if (target->kind == Target::Kind::Library)
    return Fail(err, WideToUtf8(options.target) + " is a type library, not a class");
  const std::vector<RegistryView> views = AskedViews(options.view);
  if (views.empty()) return Fail(err, "this Windows has no 64-bit view");

  WorkerHelpers helpers(TimeoutMs(options.timeoutSeconds));
  std::shared_ptr<DoctorFiles> files = NewDoctorFiles();
  DoctorOptions doctorOptions;
  doctorOptions.create = options.create || options.ownRegistration;
  doctorOptions.ownRegistration = options.ownRegistration;

  std::vector<Diagnosed> diagnosed;
  if (target->kind == Target::Kind::Class) {
    diagnosed.push_back({target->clsid, {}});
  } else {
    ServerMachine machine = ServerMachine::Unknown;
    if (ReadServerMachine(target->path, &machine) && machine == ServerMachine::TypeLibrary)
      return Fail(err, WideToUtf8(options.target) + " is a type library, not a control's server");
    // Every class of either view whose server is this file, in-process or out of it, each once.
    for (RegistryView view : {RegistryView::Bits32, RegistryView::Bits64}) {
      if (!ViewExists(view)) continue;
      std::vector<CLSID> served = ClassesServedBy(target->path, view);
      for (const CLSID& clsid : ClassesStartingProgram(target->path, view)) served.push_back(clsid);
      for (const CLSID& clsid : served) {
        bool known = false;
        for (const Diagnosed& d : diagnosed) known = known || IsEqualCLSID(*d.clsid, clsid);
        if (!known) diagnosed.push_back({clsid, {}});
      }
    }
  }
  bool failed = false, unchecked = false;
  for (Diagnosed& d : diagnosed) {
    for (RegistryView view : views) {
      d.views.push_back(DiagnoseClass(*d.clsid, view, doctorOptions, helpers, *files));
      failed = failed || Verdict(d.views.back()) == StepStatus::Fail;
      unchecked = unchecked || Verdict(d.views.back()) == StepStatus::Skip;
    }
  }
  std::vector<ViewDiagnosis> fileAlone;
  if (target->kind == Target::Kind::File && diagnosed.empty()) {
    for (RegistryView view : views) {
      fileAlone.push_back(DiagnoseUnregisteredServer(target->path, view, helpers, *files));
      failed = failed || Verdict(fileAlone.back()) == StepStatus::Fail;
    }
  }

  const std::string targetText = WideToUtf8(options.target);
  const bool noSixtyFour = options.view == "both" && !ViewExists(RegistryView::Bits64);
  if (options.json) {
    nlohmann::json document = {{"schema", 1}, {"target", targetText}};
    if (target->kind == Target::Kind::Class) {
      document["clsid"] = GuidText(target->clsid);
      document["views"] = ViewsJson(diagnosed.front().views);
    } else {
      nlohmann::json classes = nlohmann::json::array();
      for (const Diagnosed& d : diagnosed) classes.push_back({{"clsid", GuidText(*d.clsid)}, {"views", ViewsJson(d.views)}});
      document["classes"] = std::move(classes);
      if (diagnosed.empty()) document["views"] = ViewsJson(fileAlone);
    }
    WriteJson(document, out);
  } else {
    if (noSixtyFour) out.Utf8("This Windows has no 64-bit view: the 32-bit view alone.\r\n");
    if (target->kind == Target::Kind::File && diagnosed.empty()) {
      out.Utf8(targetText + "\r\n");
      WriteText(fileAlone, out);
    }
    for (size_t i = 0; i < diagnosed.size(); ++i) {
      if (i > 0) out.Utf8("\r\n");
      out.Utf8(std::string(GuidText(*diagnosed[i].clsid)) + " " + ClassName(*diagnosed[i].clsid, views) + "\r\n");
      WriteText(diagnosed[i].views, out);
    }
  }
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return ExitOfCheckedViews(failed, unchecked);
}

namespace {

constexpr OptionDeclaration kDoctorOptions[] = {
    {"TARGET", OptionKind::Argument},
    {"--view", OptionKind::Hosts},
    {"--create", OptionKind::Flag},
    {"--own-registration", OptionKind::Flag},
    {"--timeout", OptionKind::Seconds, "--create --own-registration",
     "--timeout is how long --create waits for the instance: give it with --create"},
    {"--json", OptionKind::Flag},
};

int RunDoctorCommand(const GivenArguments& given, Output& out, Output& err) {
  DoctorCommandOptions options;
  options.target = given.Wide("TARGET");
  options.view = given.Text("--view");
  options.create = given.Flag("--create");
  options.ownRegistration = given.Flag("--own-registration");
  options.timeoutSeconds = given.Seconds("--timeout", options.timeoutSeconds);
  options.json = given.Flag("--json");
  return RunDoctor(options, out, err);
}

}  // namespace

extern const Command doctorCommand = {
    {"doctor", "Why 32-bit and 64-bit hosts can or can't create a control, step by step",
     "doctor TARGET [--view 32|64|both] [--create [--timeout SECONDS]] [--own-registration] [--json]",
     R"(  TARGET             a braced CLSID, a ProgID, a server file, a manifest file, a program
                     with a manifest (its registration-free classes proved) or a control's name
  --view 32|64|both  the hosts to explain (both by default)
  --create           create an instance in a worker (runs the control's code)
  --timeout SECONDS  how long --create waits for the instance (default 10)
  --own-registration run the server's DllRegisterServer, redirected, and compare what it
                     writes with the registry (implies --create)
  --json             write one JSON document instead of text
)",
     R"(Exit codes: 0 no step failed in any view asked for (warnings allowed); 1 TARGET names no
class and no server, or a view couldn't be checked (its companion is missing) and none failed;
2 usage error; 3 some view fails.
)",
     R"(ctrlscope-cli doctor {0BE35203-8F91-11CE-9DE3-00AA004BB851}
ctrlscope-cli doctor {0BE35203-8F91-11CE-9DE3-00AA004BB851} --view 64 --json
)"},
    kDoctorOptions, RunDoctorCommand, kTakesTarget};
