// Step 8: the server's own registration (its DllRegisterServer, every write redirected) against
// what the view's registry holds for it.
#include "common/utf8.h"
#include "discovery/doctor_steps.h"

namespace {

constexpr size_t kLinesShown = 20;

}  // namespace

DoctorStep OwnRegistrationStep(const ServerFound& server, RegistryView view, const DoctorOptions& options,
                               DoctorHelpers& helpers) {
  constexpr const char* kStep = "own registration";
  if (!options.ownRegistration) return Skipped(kStep, "runs the server's registration code: --own-registration tries");
  if (!server.usable) return Skipped(kStep, "no server file that this view loads");
  StepFindings findings(kStep);
  std::string unavailable;
  const std::optional<std::vector<std::string>> differences =
      helpers.OwnRegistrationDifferences(server.file, view, &unavailable);
  const std::string remedy = "register the server again with " + RegsvrOfView(view) + " \"" + WideToUtf8(server.file) +
                             "\" from an administrator's prompt";
  if (!differences) {
    findings.Add(StepStatus::Warn, "its own registration could not be read: " + unavailable,
                 "the server's maker must fix its registration");
    return findings.Done();
  }
  if (differences->empty()) {
    findings.Add(StepStatus::Ok, "the registry holds all that the server registers");
    return findings.Done();
  }
  // One line each, the first few of them.
  std::string detail;
  for (size_t i = 0; i < differences->size() && i < kLinesShown; ++i)
    detail += (i ? "\n" : "") + (*differences)[i];
  if (differences->size() > kLinesShown)
    detail += "\nand " + std::to_string(differences->size() - kLinesShown) + " more";
  findings.Add(StepStatus::Warn, detail, remedy);
  return findings.Done();
}
