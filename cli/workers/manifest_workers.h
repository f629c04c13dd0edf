#pragma once
// Implemented in cli/workers/manifest_workers.cpp.
#include <string>
#include <vector>

#include "discovery/doctor_manifest.h"

// The creation under a manifest's activation context, in a worker of the manifest's architecture
// (this program, or the other architecture's companion beside it): a class whose creation
// crashes or stalls the worker costs that class, and a new worker goes on with the next.
class WorkerManifestHelpers final : public ManifestHelpers {
 public:
  explicit WorkerManifestHelpers(DWORD stallMs) : stallMs_(stallMs) {}
  ActivationRun Activate(const ActivationSource& source, WORD machine, const std::vector<ActivationItem>& items) override;

 private:
  DWORD stallMs_;
};

// The worker's side: "sxs LISTFILE FIRST"; -1 for arguments that are not these.
int RunManifestWorker(const std::vector<std::string>& arguments);
