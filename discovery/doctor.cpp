#include "discovery/doctor.h"

#include "common/scoped.h"
#include "common/text.h"
#include "common/utf8.h"
#include "discovery/doctor_steps.h"

namespace {

// Ranks the statuses for StepFindings::Add; Skip takes the default 0, so a real finding outranks
// it.
int Severity(StepStatus status) {
  switch (status) {
    case StepStatus::Fail: return 3;
    case StepStatus::Warn: return 2;
    case StepStatus::Ok: return 1;
    default: return 0;
  }
}

}  // namespace

const char* StepStatusName(StepStatus status) {
  switch (status) {
    case StepStatus::Ok: return "ok";
    case StepStatus::Warn: return "warn";
    case StepStatus::Fail: return "fail";
    default: return "skip";
  }
}

// The worst finding gives the step its status, and the first one of that rank gives the remedy and
// cause, because an equal rank doesn't replace it. Details are all kept in order. For example Ok
// "a", Warn "b", Fail "c", Fail "d" ends as Fail with detail "a; b; c; d", cause "c" and the
// remedy that came with "c".
void StepFindings::Add(StepStatus status, const std::string& detail, const std::string& remedy) {
  if (!any_ || Severity(status) > Severity(result_.status)) {
    result_.status = status;
    if (status == StepStatus::Fail || status == StepStatus::Warn) result_.remedy = remedy;
    if (status == StepStatus::Fail) result_.cause = detail;
  }
  // Until this is set the first finding is taken whatever its rank, so that even a Skip can become
  // the status.
  any_ = true;
  if (!detail.empty()) result_.detail += (result_.detail.empty() ? "" : "; ") + detail;
}

DoctorStep Skipped(const char* step, const std::string& why) { return {step, StepStatus::Skip, why, {}, {}}; }

StepStatus Verdict(const ViewDiagnosis& diagnosis) {
  StepStatus verdict = StepStatus::Ok;
  for (const DoctorStep& step : diagnosis.steps) {
    if (step.status == StepStatus::Fail) return StepStatus::Fail;
    // The loop goes on after a warning because a later step may still fail. Skipped steps change
    // nothing: a list of nothing but skips is Ok.
    if (step.status == StepStatus::Warn) verdict = StepStatus::Warn;
  }
  return verdict;
}

std::string VerdictLine(const ViewDiagnosis& diagnosis) {
  const std::string hosts = std::string(BitsName(diagnosis.view)) + " hosts: ";
  // The first failure in step order is the one named, so the order in which the steps were pushed
  // decides what the user reads.
  for (const DoctorStep& step : diagnosis.steps)
    if (step.status == StepStatus::Fail)
      return hosts + "can't: " + step.step + ": " + (step.cause.empty() ? step.detail : step.cause);
  // An empty optional compares unequal to true, so this line needs an instance that was really
  // made.
  if (diagnosis.created == true) return hosts + "can create it";
  return hosts + "nothing found that stops it (not created: --create tries)";
}

// The key below the class key (the class key itself for null), or null.
HKEY OpenBelow(const ClassInView& target, const wchar_t* below, RegKey& key) {
  // The class key is opened on the first call and kept in the target, even though the target is
  // const. A failed open is kept too, as an empty RegKey, and isn't tried again. The handle
  // returned belongs to the target or to the caller's key, so it is valid only while that owner
  // lives.
  if (!target.hive) return nullptr;
  if (!target.key) {
    target.key = std::make_shared<RegKey>();
    OpenInHive(*target.hive, L"CLSID\\" + target.clsidText, target.view, target.key->Put());
  }
  if (!*target.key) return nullptr;
  if (!below) return target.key->Get();
  if (RegOpenKeyExW(target.key->Get(), below, 0, KEY_READ | ViewAccess(target.view), key.Put()) != ERROR_SUCCESS)
    return nullptr;
  return key.Get();
}

std::optional<std::wstring> ClassValue(const ClassInView& target, const wchar_t* below, const wchar_t* name,
                                       DWORD* type) {
  // Must outlive the KeyValue call below, since it owns the subkey that is read.
  RegKey opened;
  HKEY key = OpenBelow(target, below, opened);
  if (!key) return std::nullopt;
  return KeyValue(key, name, type);
}

// Tells three cases apart: nullopt when the value can't be read, an empty string when it exists
// but isn't text, else its text without trailing nulls. REG_EXPAND_SZ comes back unexpanded; a
// caller that cares passes type, which is set for non-text values too but left alone on failure.
std::optional<std::wstring> KeyValue(HKEY key, const wchar_t* name, DWORD* type) {
  std::wstring text(1024, L'\0');
  // One character fewer than the buffer holds is offered, 1023 of 1024 or 2046 bytes, since
  // registry text needn't end in a null.
  DWORD kind = REG_NONE, size = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
  LONG status = RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(text.data()), &size);
  if (status == ERROR_MORE_DATA) {
    // Here size is the number of bytes needed. For 3001 bytes the buffer gets 1502 characters and
    // 3002 bytes are offered, so an odd size still fits. A value that grows again between the two
    // calls counts as unreadable.
    text.assign(size / sizeof(wchar_t) + 2, L'\0');
    size = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
    status = RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(text.data()), &size);
  }
  if (status != ERROR_SUCCESS) return std::nullopt;
  if (type) *type = kind;
  if (kind != REG_SZ && kind != REG_EXPAND_SZ) return std::wstring();
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

bool ClassKeyExists(const ClassInView& target, const wchar_t* below) {
  RegKey opened;
  return OpenBelow(target, below, opened) != nullptr;
}

std::string HexCode(unsigned long code) { return FormattedText("0x%08lX", code); }

std::string RegsvrOfView(RegistryView view) {
  return view == RegistryView::Bits32 && ViewExists(RegistryView::Bits64) ? "%SystemRoot%\\SysWOW64\\regsvr32.exe"
                                                                          : "%SystemRoot%\\System32\\regsvr32.exe";
}

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

ClassInView TargetOf(const CLSID& clsid, RegistryView view) {
  ClassInView target;
  target.clsid = clsid;
  // A GUID in braces takes 38 characters and its null, so 40 are enough. The hive is left unset
  // for RegistrationStep to decide.
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  target.clsidText = text;
  target.view = view;
  return target;
}

}  // namespace

StaticHealth CheckStaticHealth(const CLSID& clsid, RegistryView view, DoctorHelpers& helpers, DoctorFiles& files) {
  StaticHealth health;
  ClassInView target = TargetOf(clsid, view);
  // Runs before all else because it sets the target's hive and key, which the later steps read.
  const DoctorStep registration = RegistrationStep(target);
  if (!target.hive) return health;
  health.hive = *target.hive == ClassHive::User ? "user" : "machine";
  // A warning alone isn't enough: RegistrationStep also warns under Wine about a class that only
  // the user's hive registers. Finding the class in both hives leaves just the case of differing
  // servers.
  health.userRegistrationDiffers = registration.status == StepStatus::Warn &&
                                   IsClassInHive(clsid, ClassHive::Machine, view) &&
                                   IsClassInHive(clsid, ClassHive::User, view);
  ServerFound server;
  // Called for what it puts into server; the step it returns is dropped.
  ServerStep(target, files, server);
  if (server.usable)
    health.dependencyFailed =
        DependencyStep(server, view, helpers, files, &health.missingDependencies).status == StepStatus::Fail;
  const DoctorStep library = TypeLibraryStep(target, server, helpers, false);
  // A skipped step leaves the field empty, and a warning still counts as registered.
  if (library.status != StepStatus::Skip) health.typeLibRegistered = library.status != StepStatus::Fail;
  health.officeKillBit = OfficeKillBitKey(target).has_value();
  return health;
}

ViewDiagnosis DiagnoseClass(const CLSID& clsid, RegistryView view, const DoctorOptions& options,
                            DoctorHelpers& helpers, DoctorFiles& files) {
  ViewDiagnosis diagnosis;
  diagnosis.view = view;
  ClassInView target = TargetOf(clsid, view);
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
  diagnosis.steps.push_back(OwnRegistrationStep(server, view, options, helpers));
  return diagnosis;
}

// The registration step always fails, so the verdict is always Fail. It is pushed last so that
// VerdictLine names a fault of the file or its dependencies first, when there is one.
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
  // The file's own machine chooses the regsvr32, not the view asked about: an AMD64 server
  // diagnosed in the 32-bit view is still sent to the one in System32. For other machines the
  // view's is named.
  RegistryView own = view;
  if (facts.pe && (facts.machine == IMAGE_FILE_MACHINE_I386 || facts.machine == IMAGE_FILE_MACHINE_AMD64))
    own = facts.machine == IMAGE_FILE_MACHINE_I386 ? RegistryView::Bits32 : RegistryView::Bits64;
  StepFindings registration("registration");
  registration.Add(StepStatus::Fail, "no class is registered with this server",
                   "register it with " + RegsvrOfView(own) + " \"" + WideToUtf8(path) + "\" from an administrator's prompt");
  diagnosis.steps.push_back(registration.Done());
  return diagnosis;
}
