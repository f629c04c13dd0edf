#include "discovery/doctor.h"

#include "common/utf8.h"
#include "discovery/doctor_steps.h"

StaticHealth CheckStaticHealth(const CLSID& clsid, RegistryView view, DoctorHelpers& helpers, DoctorFiles& files) {
  StaticHealth health;
  ClassInView target = ClassOfView(clsid, view);
  const DoctorStep registration = RegistrationStep(target);
  if (!target.hive) return health;
  health.hive = *target.hive == ClassHive::User ? "user" : "machine";
  health.userRegistrationDiffers = registration.status == StepStatus::Warn &&
                                   IsClassInHive(clsid, ClassHive::Machine, view) &&
                                   IsClassInHive(clsid, ClassHive::User, view);
  ServerFound server;
  ServerStep(target, files, server);
  if (server.usable)
    health.dependencyFailed =
        DependencyStep(server, view, helpers, files, &health.missingDependencies).status == StepStatus::Fail;
  const DoctorStep library = TypeLibraryStep(target, server, helpers, false);
  if (library.status != StepStatus::Skip) health.typeLibRegistered = library.status != StepStatus::Fail;
  health.officeKillBit = OfficeKillBitKey(target).has_value();
  return health;
}

ViewDiagnosis DiagnoseClass(const CLSID& clsid, RegistryView view, const DoctorOptions& options,
                            DoctorHelpers& helpers, DoctorFiles& files) {
  ViewDiagnosis diagnosis;
  diagnosis.view = view;
  ClassInView target = ClassOfView(clsid, view);
  diagnosis.steps.push_back(RegistrationStep(target));
  ServerFound server;
  if (target.hive) {
    diagnosis.steps.push_back(ServerStep(target, files, server));
  } else {
    diagnosis.steps.push_back(Skipped("server", "no registration of the class in this view"));
  }
  if (server.usable) {
    diagnosis.steps.push_back(DependencyStep(server, view, helpers, files));
  } else {
    diagnosis.steps.push_back(Skipped("dependencies", "no server file that this view loads"));
  }
  if (target.hive) {
    diagnosis.steps.push_back(TypeLibraryStep(target, server, helpers, options.loadLibraries));
    diagnosis.steps.push_back(ProgIdStep(target));
  } else {
    diagnosis.steps.push_back(Skipped("type library", "no registration of the class in this view"));
    diagnosis.steps.push_back(Skipped("progid", "no registration of the class in this view"));
  }
  diagnosis.steps.push_back(KillBitStep(target));
  diagnosis.steps.push_back(CreateStep(target, server, options, helpers, diagnosis.created));
  return diagnosis;
}

ViewDiagnosis DiagnoseUnregisteredServer(const std::wstring& path, RegistryView view, DoctorHelpers& helpers,
                                         DoctorFiles& files) {
  ViewDiagnosis diagnosis;
  diagnosis.view = view;
  StepFindings findings("server");
  ServerFound server;
  CheckServerFile(path, view, files, findings, server);
  diagnosis.steps.push_back(findings.Done());
  if (server.usable) {
    diagnosis.steps.push_back(DependencyStep(server, view, helpers, files));
  } else {
    diagnosis.steps.push_back(Skipped("dependencies", "no server file that this view loads"));
  }
  // A server registers itself for the bitness it was built for.
  const PeFacts& facts = files.Read(path);
  RegistryView own = view;
  if (facts.pe && (facts.machine == IMAGE_FILE_MACHINE_I386 || facts.machine == IMAGE_FILE_MACHINE_AMD64))
    own = facts.machine == IMAGE_FILE_MACHINE_I386 ? RegistryView::Bits32 : RegistryView::Bits64;
  StepFindings registration("registration");
  registration.Add(StepStatus::Fail, "no class is registered with this server",
                   "register it with " + RegsvrOfView(own) + " \"" + WideToUtf8(path) + "\" from an administrator's prompt");
  diagnosis.steps.push_back(registration.Done());
  return diagnosis;
}
