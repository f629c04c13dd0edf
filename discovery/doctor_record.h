#pragma once
// Implemented in discovery/doctor_record.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"

// Why a host of one view can or can't create a class: the chain a host walks, step by step.
// Each step writes its findings into this record; the verdict is read from it.
enum class StepStatus { Ok, Warn, Fail, Skip };
const char* StepStatusName(StepStatus status);  // "ok", "warn", "fail", "skip"

struct DoctorStep {
  std::string step;  // "registration", "server", "dependencies", "type library", "progid", "kill bits", "create"
  StepStatus status = StepStatus::Ok;
  std::string detail;  // what was found (UTF-8)
  std::string remedy;  // one sentence, for a failure or a warning
  std::string cause;   // the first failure's own detail, for the verdict
};

struct ViewDiagnosis {
  RegistryView view = RegistryView::Bits32;
  std::vector<DoctorStep> steps;
  std::optional<bool> created;  // none when creation wasn't asked, or couldn't be tried
  std::string unchecked;        // why a step asked for couldn't be taken (this program's own
                                // installation is short); empty when every one was
  bool outOfProcess = false;    // served by a program that COM starts: no instance is made here
};

// What a diagnosis is asked to do.
struct DoctorOptions {
  bool create = false;
  bool loadLibraries = true;  // false: a registered library's file is found, not loaded
};

// "fail" when a step failed, else "skip" when the view couldn't be checked, else "warn" when a
// step warned, else "ok".
StepStatus Verdict(const ViewDiagnosis& diagnosis);
// "32-bit hosts: can't: ..." and the like.
std::string VerdictLine(const ViewDiagnosis& diagnosis);

// A step's findings gathered one at a time: the worst status wins, the details are joined, and
// the remedy is the first of the worst findings.
class StepFindings {
 public:
  explicit StepFindings(const char* step) { result_.step = step; }
  void Add(StepStatus status, const std::string& detail, const std::string& remedy = {});
  DoctorStep Done() const { return result_; }

 private:
  DoctorStep result_;
  bool any_ = false;
};

DoctorStep Skipped(const char* step, const std::string& why);

// "32-bit" or "64-bit", for texts.
const char* BitsName(RegistryView view);
// Text of a platform error or HRESULT: "0x80070005".
std::string HexCode(unsigned long code);

// The regsvr32 that registers servers of the view's bitness: %SystemRoot%\SysWOW64\regsvr32.exe
// for 32-bit servers on a 64-bit Windows.
std::string RegsvrOfView(RegistryView view);

// True when the program runs under Wine (ntdll exports wine_get_version).
bool RunsUnderWine();
