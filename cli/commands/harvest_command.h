#pragma once
// Implemented in cli/commands/harvest_command.cpp.
#include <string>

#include "cli/workers/harvest_worker.h"
#include "cli/output/output.h"

struct HarvestOptions {
  std::wstring file;
  enum class Form { Text, Reg, Wix, Json } form = Form::Text;
  std::wstring output;      // a file to write; empty: standard output (not for Reg)
  std::wstring serverPath;  // --server-path: the path the installed file will have; empty: as registered
  bool perUser = false;     // --per-user: HKCR's keys under HKEY_CURRENT_USER\Software\Classes
  bool all = false;         // --all: the keys outside the class registration too
  double timeoutSeconds = kHarvestTimeoutSeconds;
};

// `harvest`: what the file's DllRegisterServer writes, captured in a worker and shown in the
// form asked for. The exit code: 0 when the registration succeeded (S_FALSE and nothing written
// with a warning), 1 when the file can't be harvested or its registration failed (what it wrote
// is shown, marked incomplete), 2 for --reg without --output.
int RunHarvest(const HarvestOptions& options, Output& out, Output& err);

