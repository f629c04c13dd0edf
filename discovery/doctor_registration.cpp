// Step 1: the class key in the view, and from which hive.
#include "common/utf8.h"
#include "discovery/doctor_steps.h"

namespace {

RegistryView Other(RegistryView view) {
  return view == RegistryView::Bits32 ? RegistryView::Bits64 : RegistryView::Bits32;
}

// The registration's server as the hive holds it, to tell two registrations apart.
std::wstring ServerOf(ClassInView target, ClassHive hive) {
  // The target is a copy, so the caller's hive stays as it was. The copy shares the cached class
  // key, though, and without the reset OpenBelow would reuse it and read the same hive for both
  // registrations.
  target.hive = hive;
  target.key.reset();
  // The marker keeps a registration without this value distinct from one whose value is empty.
  return ClassValue(target, L"InprocServer32", L"").value_or(L"<none>");
}

}  // namespace

// Besides reporting, it prepares the target for the steps that follow: hive and key are set when
// either hive has the class and stay unset when neither does, which is how callers know to skip
// the rest.
DoctorStep RegistrationStep(ClassInView& target) {
  StepFindings findings("registration");
  const std::wstring path = L"CLSID\\" + target.clsidText;
  auto machineKey = std::make_shared<RegKey>(), userKey = std::make_shared<RegKey>();
  // Both hives are opened even when the first has the class, since the choice and the warnings
  // below depend on having both answers.
  const bool machine = OpenInHive(ClassHive::Machine, path, target.view, machineKey->Put());
  const bool user = OpenInHive(ClassHive::User, path, target.view, userKey->Put());
  const std::string key = "CLSID\\" + WideToUtf8(target.clsidText);
  const std::string bits = BitsName(target.view);
  if (!machine && !user) {
    const RegistryView other = Other(target.view);
    // The other view is searched only if this Windows has one, and only to choose a more helpful
    // message; the step fails either way.
    const bool elsewhere = ViewExists(other) && (IsClassInHive(target.clsid, ClassHive::Machine, other) ||
                                                 IsClassInHive(target.clsid, ClassHive::User, other));
    if (elsewhere && target.view == RegistryView::Bits64)
      findings.Add(StepStatus::Fail,
                   "registered for 32-bit hosts only: a 64-bit host such as 64-bit Office can't create it",
                   "a 64-bit build of the control is needed, or use the control from a 32-bit host");
    else if (elsewhere)
      findings.Add(StepStatus::Fail, "registered for 64-bit hosts only: a 32-bit host can't create it",
                   "a 32-bit build of the control is needed, or use the control from a 64-bit host");
    else
      findings.Add(StepStatus::Fail, "no " + key + " key in either hive of either view",
                   "install the control, or register its server with " + RegsvrOfView(target.view));
    return findings.Done();
  }
  // On Windows the user's registration wins over the machine's.
  target.hive = user ? ClassHive::User : ClassHive::Machine;
  // Hands the open key on, so OpenBelow needn't open it again. The losing hive's key closes when
  // this function returns.
  target.key = user ? userKey : machineKey;
  findings.Add(StepStatus::Ok, key + " in " + (user ? "the user's classes (" : "the machine's classes (") +
                                   HiveName(*target.hive) + "), " + bits + " view");
  // The server texts are compared exactly, so the same path written in another case counts as
  // different. CheckStaticHealth takes a warning with the class in both hives to mean this one;
  // another warning for that case would change what it reports. The Ok added before stays in the
  // detail, but the status becomes Warn.
  if (user && machine && ServerOf(target, ClassHive::User) != ServerOf(target, ClassHive::Machine))
    findings.Add(StepStatus::Warn,
                 "the user's registration (server " + WideToUtf8(ServerOf(target, ClassHive::User)) +
                     ") differs from the machine's (server " + WideToUtf8(ServerOf(target, ClassHive::Machine)) +
                     "): a host run by this user uses the user's" +
                     (RunsUnderWine() ? ", but under Wine every host uses the machine's" : ""),
                 "remove the stale registration: the user's is HKCU\\Software\\Classes\\" + key);
  else if (user && !machine && RunsUnderWine())
    findings.Add(StepStatus::Warn,
                 "registered for this user only: under Wine neither HKEY_CLASSES_ROOT nor COM sees the user's "
                 "classes, so no host under Wine can create it",
                 "register the control for the machine: " + RegsvrOfView(target.view) +
                     " on its server from an administrator's prompt");
  return findings.Done();
}

DoctorStep FileRegistrationStep(const std::wstring& path, RegistryView view, DoctorFiles& files) {
  StepFindings findings("registration");
  const PeFacts& facts = files.Read(path);
  if (facts.pe && !facts.dll) {
    if (facts.programClasses.empty()) {
      findings.Add(StepStatus::Fail,
                   "no class's LocalServer32 names this program, and its manifest declares no registration-free "
                   "classes: it is no COM server",
                   "name the control's own DLL or OCX; a program that serves classes registers them when it is run "
                   "once with /RegServer");
    } else {
      std::string classes;
      for (const std::string& clsid : facts.programClasses) classes += (classes.empty() ? "" : ", ") + clsid;
      findings.Add(StepStatus::Ok, "no class's LocalServer32 names this program; its manifest declares "
                                   "registration-free classes, which it creates for itself: " + classes);
    }
    return findings.Done();
  }
  // A server registers itself for the bitness it was built for.
  RegistryView own = view;
  if (facts.pe && (facts.machine == IMAGE_FILE_MACHINE_I386 || facts.machine == IMAGE_FILE_MACHINE_AMD64))
    own = facts.machine == IMAGE_FILE_MACHINE_I386 ? RegistryView::Bits32 : RegistryView::Bits64;
  findings.Add(StepStatus::Fail, "no class is registered with this server",
               "register it with " + RegsvrOfView(own) + " \"" + WideToUtf8(path) + "\" from an administrator's prompt");
  return findings.Done();
}
