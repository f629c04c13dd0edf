#pragma once
// Implemented in discovery/doctor.cpp: the walk of doctor's steps (discovery/doctor_steps.h).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/doctor_files.h"
#include "discovery/doctor_helpers.h"
#include "discovery/doctor_record.h"
#include "discovery/registry_view.h"

// Nothing is written anywhere, and none of the control's code runs unless creation is asked.

// The steps for a class in a view.
ViewDiagnosis DiagnoseClass(const CLSID& clsid, RegistryView view, const DoctorOptions& options,
                            DoctorHelpers& helpers, DoctorFiles& files);

// The steps for a server file that no class of any view names: its server and dependency steps
// in the view, then the failure that says so.
ViewDiagnosis DiagnoseUnregisteredServer(const std::wstring& path, RegistryView view, DoctorHelpers& helpers,
                                         DoctorFiles& files);

// What the steps that run none of the control's code find, for a listing's row.
struct StaticHealth {
  std::optional<std::string> hive;               // "machine" or "user": the registration hosts use
  bool userRegistrationDiffers = false;          // both hives register it, with different servers
  std::vector<std::string> missingDependencies;  // DLLs the server imports that are found nowhere
  bool dependencyFailed = false;                 // those, a DLL of another machine, or a manifest
  std::optional<bool> typeLibRegistered;         // none without a TypeLib value
  bool officeKillBit = false;
};
// Steps 1 to 6 without loading libraries; files are read once per run.
StaticHealth CheckStaticHealth(const CLSID& clsid, RegistryView view, DoctorHelpers& helpers, DoctorFiles& files);
