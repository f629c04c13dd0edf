#pragma once
// The steps of doctor, each in a file of its own (discovery/doctor_*.cpp); shared by
// discovery/doctor.cpp alone.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "common/scoped.h"

#include "discovery/class_lookup.h"
#include "discovery/doctor.h"
#include "discovery/doctor_files.h"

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

// The class's key as the view's hosts find it: the user's registration wins over the machine's.
struct ClassInView {
  CLSID clsid{};
  std::wstring clsidText;  // braced
  RegistryView view = RegistryView::Bits32;
  std::optional<ClassHive> hive;  // none: no registration in this view
  // The class key of the hive, opened at its first read (thousands of rows read a few values each).
  mutable std::shared_ptr<RegKey> key;
};

// What the server step found: the file, as this process opens it, when it is one the view loads.
struct ServerFound {
  std::wstring file;  // empty when there is no file to go on with
  bool usable = false;  // a DLL of the view's machine
};

DoctorStep RegistrationStep(ClassInView& target);
DoctorStep ServerStep(const ClassInView& target, DoctorFiles& files, ServerFound& found);
// The server checks of a file on its own (its existence, kind, machine and exports).
void CheckServerFile(const std::wstring& file, RegistryView view, DoctorFiles& files, StepFindings& findings,
                     ServerFound& found);
// The names of imports found nowhere go to *missing when given.
DoctorStep DependencyStep(const ServerFound& server, RegistryView view, DoctorHelpers& helpers, DoctorFiles& files,
                          std::vector<std::string>* missing = nullptr);
DoctorStep TypeLibraryStep(const ClassInView& target, const ServerFound& server, DoctorHelpers& helpers,
                           bool load = true);
// "Compatibility Flags" with 0x400 in one of Office's COM Compatibility keys of the view.
std::optional<std::wstring> OfficeKillBitKey(const ClassInView& target);
DoctorStep ProgIdStep(const ClassInView& target);
DoctorStep KillBitStep(const ClassInView& target);
DoctorStep CreateStep(const ClassInView& target, const ServerFound& server, const DoctorOptions& options,
                      DoctorHelpers& helpers, std::optional<bool>& created);
DoctorStep OwnRegistrationStep(const ServerFound& server, RegistryView view, const DoctorOptions& options,
                               DoctorHelpers& helpers);

// A value of a key of the class (or of a key below it) in the hive of the view.
std::optional<std::wstring> ClassValue(const ClassInView& target, const wchar_t* below, const wchar_t* name,
                                       DWORD* type = nullptr);
bool ClassKeyExists(const ClassInView& target, const wchar_t* below);
// The key below the class key (the class key itself for null), held by holder; null when missing.
HKEY OpenBelow(const ClassInView& target, const wchar_t* below, RegKey& holder);
// A value of an open key: its text (empty for a value that is no text, whose type goes to *type).
std::optional<std::wstring> KeyValue(HKEY key, const wchar_t* name, DWORD* type = nullptr);
// Text of a platform error or HRESULT: "0x80070005".
std::string HexCode(unsigned long code);
