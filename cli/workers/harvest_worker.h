#pragma once
// Implemented in cli/workers/harvest_worker.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "registration/harvest_capture.h"

// What a server registers, captured in a worker of the file's own architecture (this program,
// or the other architecture's companion beside it, as --probe and doctor --create find it): a
// server that crashes or stalls costs the worker, and this process then deletes the worker's
// scratch key. Scratch keys of earlier runs older than a day are deleted first.
struct HarvestResult {
  std::optional<CapturedRegistration> registration;  // none: problem and error say why
  HarvestProblem problem = HarvestProblem::None;      // the file's or the capture's, else None
  std::string error;  // why there is no capture, one line without the file's name (UTF-8)
};

constexpr double kHarvestTimeoutSeconds = 30;

// Checks the file, then runs its capture in the worker, which ends when it writes nothing for
// timeoutMs.
HarvestResult HarvestInWorker(const std::wstring& path, DWORD timeoutMs);

// The worker's side: "harvest PATH SCRATCHNAME" writes the capture as lines; -1 for arguments
// that are not these.
int RunHarvestWorker(const std::vector<std::string>& arguments);
