#pragma once
// Implemented in cli/commands/manifest_command.cpp.
#include <string>
#include <vector>

#include "cli/workers/harvest_worker.h"
#include "cli/output/output.h"

struct ManifestOptions {
  std::vector<std::wstring> files;  // in-process servers of one folder and one architecture
  std::wstring name;     // --name; empty: the first file's base name and ".sxs"
  std::wstring version;  // --version; empty: the first file's version resource, else 1.0.0.0
  std::wstring output;   // --output; empty: standard output
  bool verify = false;
  double timeoutSeconds = kHarvestTimeoutSeconds;
};

// `manifest`: a registration-free manifest for the servers, from what each one's own
// DllRegisterServer writes (captured as harvest captures it) or, for a server that doesn't
// register itself, its type libraries. Exit codes: 0 written (and with --verify, every class
// served from a copy), 1 a file can't be read or harvested or two claim one class or ProgID,
// 2 usage, 3 --verify found a class not served by the manifest.
int RunManifest(const ManifestOptions& options, Output& out, Output& err);
