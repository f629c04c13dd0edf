#include "discovery/doctor.h"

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
  diagnosis.outOfProcess = server.outOfProcess;
  if (server.usable) {
    diagnosis.steps.push_back(DependencyStep(server, view, helpers, files));
  } else if (server.outOfProcess) {
    diagnosis.steps.push_back(Skipped("dependencies", "served out of process: its program loads what it needs, not the host"));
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
  diagnosis.steps.push_back(CreateStep(target, server, options, helpers, diagnosis));
  return diagnosis;
}

ViewDiagnosis DiagnoseUnregisteredServer(const std::wstring& path, RegistryView view, DoctorHelpers& helpers,
                                         DoctorFiles& files) {
  ViewDiagnosis diagnosis;
  diagnosis.view = view;
  ServerFound server;
  diagnosis.steps.push_back(FileServerStep(path, view, files, server));
  if (server.usable) {
    diagnosis.steps.push_back(DependencyStep(server, view, helpers, files));
  } else if (server.outOfProcess) {
    diagnosis.steps.push_back(Skipped("dependencies", "a program loads what it needs itself: hosts don't load it"));
  } else {
    diagnosis.steps.push_back(Skipped("dependencies", "no server file that this view loads"));
  }
  diagnosis.steps.push_back(FileRegistrationStep(path, view, files));
  return diagnosis;
}
