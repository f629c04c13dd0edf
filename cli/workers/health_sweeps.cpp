#include "cli/workers/health_sweeps.h"

#include "cli/workers/doctor_workers.h"
#include "cli/workers/worker_protocol.h"
#include "common/guid_text.h"
#include "common/utf8.h"
#include "discovery/target_resolution.h"

namespace {

std::vector<std::string> Keys(const std::vector<ControlHealth>& rows) {
  std::vector<std::string> keys;
  for (const ControlHealth& row : rows) keys.push_back(row.clsidText);
  return keys;
}

}  // namespace

std::wstring Companion(RegistryView view) {
  std::wstring self = ThisProgram();
  std::wstring folder = self.substr(0, self.find_last_of(L"\\/"));
  std::wstring parent = folder.substr(0, folder.find_last_of(L"\\/") + 1);
  const wchar_t* names[2][2] = {{L"x86", L"i686"}, {L"x64", L"x86_64"}};
  for (const wchar_t* name : names[view == RegistryView::Bits64 ? 1 : 0]) {
    std::wstring candidate = parent + name + L"\\ctrlscope-cli.exe";
    if (IsExistingFile(candidate)) return candidate;
  }
  return {};
}


ControlCheck::ControlCheck(RegistryView view, unsigned jobs)
    : sweep_({L"check", std::to_wstring(static_cast<int>(view))}, kLoadStallMs, jobs) {}

void ControlCheck::Finish(std::vector<ControlHealth>& rows, const SweepProgress& progress) {
  auto answered = [&](size_t i, const std::string& line) {
    std::optional<LibraryCheck> check = ReadLibraryLine(line);
    if (check) rows[i].library = std::move(*check);
    return check.has_value();
  };
  auto failed = [&](size_t i, const WorkerFailure& failure) {
    LibraryStatus status = failure.kind == WorkerFailure::Kind::Hung ? LibraryStatus::Hung : LibraryStatus::Crashed;
    rows[i].library = LibraryWorkerFailed(status, failure.said);
  };
  sweep_.Finish(Keys(rows), answered, failed, progress);
}

void ProbeControlRows(RegistryView view, std::vector<ControlHealth>& rows, DWORD timeoutMs, unsigned jobs,
                      const SweepProgress& progress) {
  // An instance can be made only by a process of the view's bitness.
  std::wstring worker;
  if (view != OwnView()) {
    worker = Companion(view);
    if (worker.empty()) {
      const char* needed = view == RegistryView::Bits32 ? "the 32-bit companion (x86\\ctrlscope-cli.exe) is needed"
                                                        : "the 64-bit companion (x64\\ctrlscope-cli.exe) is needed";
      for (ControlHealth& row : rows) row.objectSafety = SafetyProbe{std::nullopt, needed};
      return;
    }
  }
  auto answered = [&](size_t i, const std::string& line) {
    std::optional<ObjectSafety> answer = ReadSafetyLine(line);
    if (answer) rows[i].objectSafety = SafetyProbe{answer, {}};
    return answer.has_value();
  };
  auto failed = [&](size_t i, const WorkerFailure& failure) {
    const char* how = failure.kind == WorkerFailure::Kind::Hung      ? "hung: "
                      : failure.kind == WorkerFailure::Kind::Crashed ? "crashed: "
                                                                     : "";
    rows[i].objectSafety = SafetyProbe{std::nullopt, how + failure.said};
  };
  SweepInSlices(worker, {L"safety"}, timeoutMs, jobs, Keys(rows), answered, failed, progress);
}

void CheckStaticSteps(RegistryView view, std::vector<ControlHealth>& rows) {
  WorkerHelpers helpers(kLoadStallMs);
  std::shared_ptr<DoctorFiles> files = NewDoctorFiles();
  for (ControlHealth& row : rows) {
    CLSID clsid{};
    if (!ParseBracedClsid(Utf8ToWide(row.clsidText), &clsid)) continue;
    StaticHealth health = CheckStaticHealth(clsid, view, helpers, *files);
    row.missingDependencies = health.missingDependencies;
    row.typeLibRegistered = health.typeLibRegistered;
    row.officeKillBit = health.officeKillBit;
    row.hive = health.hive;
    row.dependencyFailed = health.dependencyFailed;
    row.userRegistrationDiffers = health.userRegistrationDiffers;
  }
}
