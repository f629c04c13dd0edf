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

// What the server step found: the file when it is one the view loads.
struct ServerFound {
  std::wstring file;      // as this process opens it; empty when there is no file to go on with
  std::wstring viewPath;  // as the view's processes name it (the registry's path, expanded): what a
                          // worker of the view is handed, which opens it for its own view
  bool usable = false;    // a DLL of the view's machine
  bool outOfProcess = false;  // served by a program that COM starts (LocalServer32), not loaded
};

DoctorStep RegistrationStep(ClassInView& target);
DoctorStep ServerStep(const ClassInView& target, DoctorFiles& files, ServerFound& found);
// The server checks of a file on its own (its existence, kind, machine and exports); registered,
// when given, is the path as the registry holds it, which the lines name.
void CheckServerFile(const std::wstring& file, RegistryView view, DoctorFiles& files, StepFindings& findings,
                     ServerFound& found, const std::wstring& registered = {});
// The server step of a file on its own: a DLL's server checks, or a program's.
DoctorStep FileServerStep(const std::wstring& path, RegistryView view, DoctorFiles& files, ServerFound& found);
// The registration of a file that no class of any view names: a DLL is to be registered with
// regsvr32; a program serves no class unless its manifest declares registration-free ones.
DoctorStep FileRegistrationStep(const std::wstring& path, RegistryView view, DoctorFiles& files);
// The names of imports found nowhere go to *missing when given.
DoctorStep DependencyStep(const ServerFound& server, RegistryView view, DoctorHelpers& helpers, DoctorFiles& files,
                          std::vector<std::string>* missing = nullptr);
DoctorStep TypeLibraryStep(const ClassInView& target, const ServerFound& server, DoctorHelpers& helpers,
                           bool load = true);
// "Compatibility Flags" with 0x400 in one of Office's COM Compatibility keys of the view.
std::optional<std::wstring> OfficeKillBitKey(const ClassInView& target);
DoctorStep ProgIdStep(const ClassInView& target);
DoctorStep KillBitStep(const ClassInView& target);
// Writes whether an instance was made, or why the view couldn't be checked, into the diagnosis.
DoctorStep CreateStep(const ClassInView& target, const ServerFound& server, const DoctorOptions& options,
                      DoctorHelpers& helpers, ViewDiagnosis& diagnosis);
DoctorStep OwnRegistrationStep(const ServerFound& server, RegistryView view, const DoctorOptions& options,
                               DoctorHelpers& helpers);
