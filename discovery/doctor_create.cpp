// Step 7: the class made from its server, in a process of the view's architecture.
#include "common/utf8.h"
#include "discovery/doctor_steps.h"

DoctorStep CreateStep(const ClassInView& target, const ServerFound& server, const DoctorOptions& options,
                      DoctorHelpers& helpers, ViewDiagnosis& diagnosis) {
  if (server.outOfProcess)
    return Skipped("create", "served out of process: hosts start its program, and doctor makes in-process instances only");
  if (!options.create) return Skipped("create", "not created: --create runs the control's code to try");
  std::optional<bool>& created = diagnosis.created;
  created = false;
  if (!server.usable) return Skipped("create", "no server file that this view loads");
  StepFindings findings("create");
  Creation made = helpers.Create(target.clsid, server.viewPath, target.view);
  if (!made.unavailable.empty()) {
    created.reset();
    diagnosis.unchecked = made.unavailable;
    return Skipped("create", made.unavailable);
  }
  const std::string again = "run the control's setup again; if that doesn't help, its maker must fix it";
  if (!made.problem.empty()) {
    findings.Add(StepStatus::Fail, made.problem, again);
    return findings.Done();
  }
  if (made.loadError != 0) {
    findings.Add(StepStatus::Fail, "the server doesn't load (error " + std::to_string(made.loadError) + ")",
                 "install what the server needs (see dependencies)");
    return findings.Done();
  }
  if (FAILED(made.classObject)) {
    findings.Add(StepStatus::Fail,
                 "DllGetClassObject answers " + HexCode(static_cast<unsigned long>(made.classObject)) +
                     (made.classObject == CLASS_E_CLASSNOTAVAILABLE ? " (CLASS_E_CLASSNOTAVAILABLE): the server doesn't serve this class" : ""),
                 "register the server that serves this class: this one doesn't");
    return findings.Done();
  }
  if (made.licenceVerified == false)
    findings.Add(StepStatus::Warn,
                 "IClassFactory2 says this machine has no design-time licence: hosts that create it without a runtime "
                 "key fail with CLASS_E_NOTLICENSED",
                 "install the control with its licence (its development setup), or have the host pass its runtime key");
  if (FAILED(made.instance)) {
    findings.Add(StepStatus::Fail, "CreateInstance answers " + HexCode(static_cast<unsigned long>(made.instance)), again);
    return findings.Done();
  }
  created = true;
  findings.Add(StepStatus::Ok, "an instance was made");
  return findings.Done();
}
