#pragma once
// Implemented in cli/workers/doctor_workers.cpp.
#include <map>
#include <string>
#include <vector>

#include "cli/workers/health_sweeps.h"
#include "discovery/doctor.h"

// doctor's steps that must run in a process of the view's architecture, each in a worker
// (the other architecture's companion for the other view): a library that crashes the loader
// or a control that stalls costs a step, not the run. Libraries and manifests are read once per
// run.
class WorkerHelpers final : public DoctorHelpers {
 public:
  explicit WorkerHelpers(DWORD createTimeoutMs) : createTimeoutMs_(createTimeoutMs) {}
  std::optional<DWORD> ActivationContext(const std::wstring& server, RegistryView view, std::string* unavailable) override;
  LibraryIdentity ReadLibrary(const std::wstring& path, const CLSID& clsid) override;
  Creation Create(const CLSID& clsid, const std::wstring& server, RegistryView view) override;
  std::optional<std::vector<std::string>> OwnRegistrationDifferences(const std::wstring& server, RegistryView view,
                                                                     std::string* unavailable) override;

 private:
  std::optional<DWORD> MakeContextOfView(const std::wstring& server, RegistryView view, std::string* unavailable);

  DWORD createTimeoutMs_;
  std::map<std::wstring, LibraryIdentity> libraries_;
  std::map<std::wstring, std::optional<DWORD>> contexts_;  // by view and path
};

// The workers' side: "actctx PATH", "typelib PATH CLSID", "create CLSID PATH"; -1 for
// arguments that are none of these.
int RunDoctorWorker(const std::vector<std::string>& arguments);
