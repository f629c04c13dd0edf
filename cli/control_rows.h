#pragma once
// Implemented in cli/control_rows.cpp and cli/control_safety.cpp (ProbeControlRows).
#include <windows.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli/worker_sweep.h"
#include "discovery/registry_view.h"

// One control of a listing, as one view of the registry and its files describe it. Texts are
// UTF-8.
struct ControlRow {
  std::string clsidText;       // braced
  std::string ansiName;        // the dialog's text, in the ANSI code page, "<none>" included
  std::string name;            // the same in UTF-8
  bool hasServerKey = false;
  std::string server;          // InprocServer32 as registered
  std::string serverExpanded;  // the same with environment references expanded for the view
  std::string threadingModel = "<none>";
  std::optional<std::string> progId;
  std::optional<bool> progIdMatches;
  bool serverExists = false;
  std::optional<std::string> serverMachine;  // "x86", "x64", "arm64", "typelib", "unknown"
  std::optional<bool> bitnessMatches;
  bool killBit = false;
  bool safeForScripting = false;
  bool safeForInitializing = false;
  std::string status = "unchecked";   // "ok", "error", "crashed", "hung"
  std::optional<int> code;            // the dialog's error code, for "error"
  std::optional<std::string> message; // its message, or what happened to the worker
  std::optional<int> types;           // the number of types, for "ok"
  // Filled by --check: what doctor's steps that run none of the control's code find.
  std::optional<std::vector<std::string>> missingDependencies;
  std::optional<bool> typeLibRegistered;
  std::optional<bool> officeKillBit;
  std::optional<std::string> hive;  // "machine" or "user"
  bool dependencyFailed = false;
  bool userRegistrationDiffers = false;
  nlohmann::json objectSafety;        // null unless probed
  std::vector<std::string> problems;
};

// Every control of CATID_Control in the view, with no cap, in the dialog's name order and,
// between equal names, by CLSID. The catalogue's error code when it can't be read.
int ReadControlRows(RegistryView view, std::vector<ControlRow>& rows);

// Loads each control's library as the dialog would, in a worker process that is started again
// past a library that crashed or stalled it. The first worker starts at once and finds the
// controls itself; Finish gives each row its status.
class ControlCheck {
 public:
  explicit ControlCheck(RegistryView view);
  void Finish(std::vector<ControlRow>& rows);

 private:
  SweepRun sweep_;
};

// Creates each row's instance in a worker of the view's bitness (this program, or the other
// architecture's ctrlscope-cli beside it), each with the timeout, and asks it for IObjectSafety.
void ProbeControlRows(RegistryView view, std::vector<ControlRow>& rows, DWORD timeoutMs);

// Gives each row what doctor's static steps find (registration, server, dependencies, type
// library registration, kill bits); each file is read once.
void CheckStaticSteps(RegistryView view, std::vector<ControlRow>& rows);

// Fills each row's problems from what was read, checked and probed.
void FindProblems(std::vector<ControlRow>& rows);

// Marked or reporting itself safe for scripting, with no kill bit to stop it.
bool ScriptableWithoutKillBit(const ControlRow& row);

// How long a library may take to load before the worker is taken for hung.
constexpr DWORD kLoadStallMs = 60000;
