#pragma once
// The steps of doctor, each in a file of its own (discovery/doctor_*.cpp). Each reads the class's
// key and the files, and writes its findings into the shared record; discovery/doctor.cpp walks
// them in a host's order. No step calls another.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/doctor_class_key.h"
#include "discovery/doctor_files.h"
#include "discovery/doctor_helpers.h"
#include "discovery/doctor_record.h"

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
