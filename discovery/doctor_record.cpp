#include "discovery/doctor_record.h"

#include "common/text.h"

namespace {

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

const char* BitsName(RegistryView view) { return view == RegistryView::Bits64 ? "64-bit" : "32-bit"; }

void StepFindings::Add(StepStatus status, const std::string& detail, const std::string& remedy) {
  if (!any_ || Severity(status) > Severity(result_.status)) {
    result_.status = status;
    if (status == StepStatus::Fail || status == StepStatus::Warn) result_.remedy = remedy;
    if (status == StepStatus::Fail) result_.cause = detail;
  }
  any_ = true;
  if (!detail.empty()) result_.detail += (result_.detail.empty() ? "" : "; ") + detail;
}

DoctorStep Skipped(const char* step, const std::string& why) { return {step, StepStatus::Skip, why, {}, {}}; }

StepStatus Verdict(const ViewDiagnosis& diagnosis) {
  StepStatus verdict = StepStatus::Ok;
  for (const DoctorStep& step : diagnosis.steps) {
    if (step.status == StepStatus::Fail) return StepStatus::Fail;
    if (step.status == StepStatus::Warn) verdict = StepStatus::Warn;
  }
  return diagnosis.unchecked.empty() ? verdict : StepStatus::Skip;
}

std::string VerdictLine(const ViewDiagnosis& diagnosis) {
  const std::string hosts = std::string(BitsName(diagnosis.view)) + " hosts: ";
  for (const DoctorStep& step : diagnosis.steps)
    if (step.status == StepStatus::Fail)
      return hosts + "can't: " + step.step + ": " + (step.cause.empty() ? step.detail : step.cause);
  if (!diagnosis.unchecked.empty()) return hosts + "not checked: " + diagnosis.unchecked;
  if (diagnosis.created == true) return hosts + "can create it";
  if (diagnosis.outOfProcess) return hosts + "nothing found that stops it (served out of process: not created here)";
  return hosts + "nothing found that stops it (not created: --create tries)";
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
