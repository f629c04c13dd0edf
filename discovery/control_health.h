#pragma once
// Implemented in discovery/control_health.cpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"
#include "discovery/object_safety.h"
#include "discovery/registry_view.h"

// What finds a part of a control's health: reading the registry and the server's file (every
// listing), loading the control's library in a worker (a check), or making its instance in one
// (a probe).
enum class FilledBy { Listing, Check, Probe };

// How loading a control's library went.
enum class LibraryStatus { Unchecked, Ok, Error, Crashed, Hung };
const char* LibraryStatusText(LibraryStatus status);  // "unchecked", "ok", "error", "crashed", "hung"

// What is wrong with a control.
enum class Problem {
  NoServerKey,
  NoServerPath,
  ServerMissing,
  Bitness,
  ProgId,
  Library,
  Instance,
  Dependency,
  TypeLibRegistration,
  OfficeKillBit,
  UserRegistrationDiffers,
};
const char* ProblemText(Problem problem);  // "no server key", ..., "library", "instance", "dependency", ...
// What finds the problem that the text names (Listing for a text that names none).
FilledBy ProblemFoundBy(std::string_view text);

// What a check found of the control's library.
struct LibraryCheck {
  LibraryStatus status = LibraryStatus::Unchecked;
  std::optional<Outcome> error;        // for Error: the dialog's code, and any platform HRESULT
  std::optional<std::string> message;  // its message, or what happened to the worker
  std::optional<int> types;            // the number of types, for Ok
};
LibraryCheck LibraryLoaded(int types);
LibraryCheck LibraryFailed(const Outcome& error);
// The worker that loaded it crashed or hung (status), and what it said.
LibraryCheck LibraryWorkerFailed(LibraryStatus status, std::string said);

// What a probe found: the instance's answer, or why there is none (what happened to the worker
// that made it, or what is missing to make it).
struct SafetyProbe {
  std::optional<ObjectSafety> answer;
  std::string failure;
};

// One control as one view of the registry and its files describe it, with what a check and a
// probe found. Texts are UTF-8.
struct ControlHealth {
  std::string clsidText;       // braced
  std::string ansiName;        // the dialog's text, in the ANSI code page, "<none>" included
  std::string name;            // the same as registered, every character kept, in UTF-8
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
  LibraryCheck library;
  // Filled by a check: what the static steps of a host's activation find (none runs the
  // control's code).
  std::optional<std::vector<std::string>> missingDependencies;
  std::optional<bool> typeLibRegistered;
  std::optional<bool> officeKillBit;
  std::optional<std::string> hive;  // "machine" or "user"
  bool dependencyFailed = false;
  bool userRegistrationDiffers = false;
  std::optional<SafetyProbe> objectSafety;  // none unless probed
  std::vector<Problem> problems;
};

// Every control of CATID_Control in the view, with no cap, in the dialog's name order and,
// between equal names, by CLSID, read from the registry itself by the platform's rules (which
// read only this process's view). The count, or the catalogue's error code.
int ReadControlHealth(RegistryView view, std::vector<ControlHealth>& rows);

// Fills each row's problems from what was read, checked and probed.
void FindProblems(std::vector<ControlHealth>& rows);

// Marked or reporting itself safe for scripting, with no kill bit to stop it.
bool ScriptableWithoutKillBit(const ControlHealth& row);
