/*
 * Builds the rows of a control listing and adds to them in stages. ReadControlRows fills them from
 * the registry and the server files and sorts them; ControlCheck and CheckStaticSteps then add
 * what loading the library and examining its registration found. FindProblems reads what those
 * stages left, so it has to run after them. Worker answers come back by index into the vector, so
 * the rows must keep their order and number while a sweep runs.
 */
#include "cli/control_rows.h"

#include <algorithm>

#include "cli/doctor_workers.h"
#include "cli/output.h"
#include "common/error_codes.h"
#include "common/guid_text.h"
#include "discovery/class_registration.h"
#include "discovery/server_machine.h"
#include "discovery/control_catalogue.h"

namespace {

// Wraps the two names in otherwise zeroed entries because CompareControlNames takes entries, and
// hands it the ANSI text rather than the UTF-8 one. Equal names fall back to the CLSID's text, so
// controls of the same name keep one order from run to run.
bool ListedBefore(const ControlRow& a, const ControlRow& b) {
  ControlEntry x{}, y{};
  x.name = const_cast<char*>(a.ansiName.c_str());
  y.name = const_cast<char*>(b.ansiName.c_str());
  int names = CompareControlNames(&x, &y);
  return names != 0 ? names < 0 : a.clsidText < b.clsidText;
}

}  // namespace

int ReadControlRows(RegistryView view, std::vector<ControlRow>& rows) {
  // Read from the registry itself, by the rules of the platform's category manager and user type
  // names (which read only this process's view): either view alike, at the cost of one walk.
  std::vector<CLSID> classes;
  // Returns before rows is cleared, so a failure leaves the caller's rows as they were.
  if (!ReadControlClasses(view, classes)) return ERR_NO_CLASS_ENUM;
  rows.clear();
  rows.reserve(classes.size());
  for (const CLSID& clsid : classes) {
    ClassRegistration registration = ReadClassRegistration(clsid, view);
    ControlRow row;
    row.clsidText = GuidText(clsid);
    row.ansiName = registration.name;
    row.name = AnsiToUtf8(row.ansiName);
    row.hasServerKey = registration.hasServerKey;
    row.server = WideToUtf8(registration.stored);
    row.serverExpanded = WideToUtf8(registration.expanded);
    if (registration.threadingModel) row.threadingModel = WideToUtf8(*registration.threadingModel);
    // Without a ProgID the match stays null rather than false, and FindProblems reports nothing
    // about it.
    if (registration.progId) {
      row.progId = WideToUtf8(*registration.progId);
      row.progIdMatches = registration.progIdMatches;
    }
    ServerMachine machine = ServerMachine::Unknown;
    // A server file that can't be read leaves serverExists false and both the machine and the
    // bitness null, so a mismatch is claimed only for a file that was read.
    if (!registration.expanded.empty() && ReadServerMachine(FileOfView(registration.expanded, view), &machine)) {
      row.serverExists = true;
      row.serverMachine = ServerMachineName(machine);
      row.bitnessMatches = FitsView(machine, view);
    }
    row.killBit = registration.killBit;
    row.safeForScripting = registration.safeForScripting;
    row.safeForInitializing = registration.safeForInitializing;
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), ListedBefore);
  return static_cast<int>(rows.size());
}

ControlCheck::ControlCheck(RegistryView view)
    : sweep_({}, {L"check", std::to_wstring(static_cast<int>(view))}, kLoadStallMs, true) {}

void ControlCheck::Finish(std::vector<ControlRow>& rows) {
  std::vector<std::string> keys;
  for (const ControlRow& row : rows) keys.push_back(row.clsidText);
  // "ok 12" sets types to 12, and "error 5" sets code to 5 with that code's message. A line with
  // neither start changes nothing, and the status stays "unchecked".
  auto answered = [&](size_t i, const std::string& line) {
    ControlRow& row = rows[i];
    if (line.rfind("ok ", 0) == 0) {
      row.status = "ok";
      row.types = std::stoi(line.substr(3));
    } else if (line.rfind("error ", 0) == 0) {
      row.status = "error";
      row.code = std::stoi(line.substr(6));
      row.message = ErrorMessage(*row.code);
    }
  };
  auto failed = [&](size_t i, Worker::Event event, const std::string& said) {
    rows[i].status = event == Worker::Event::Hung ? "hung" : "crashed";
    rows[i].message = said;
  };
  sweep_.Finish(keys, answered, failed);
}

void CheckStaticSteps(RegistryView view, std::vector<ControlRow>& rows) {
  // The helpers and the file cache are made once, outside the loop, so that the rows share them.
  WorkerHelpers helpers(kLoadStallMs);
  std::shared_ptr<DoctorFiles> files = NewDoctorFiles();
  for (ControlRow& row : rows) {
    CLSID clsid{};
    // A row whose CLSID can't be parsed keeps its defaults: null where a value is optional, false
    // for the two plain flags.
    if (!ParseBracedClsid(Utf8ToWide(row.clsidText), &clsid)) continue;
    StaticHealth health = CheckStaticHealth(clsid, view, helpers, *files);
    row.missingDependencies = health.missingDependencies;
    row.typeLibRegistered = health.typeLibRegistered;
    row.officeKillBit = health.officeKillBit;
    row.hive = health.hive;
    row.dependencyFailed = health.dependencyFailed;
    row.userRegistrationDiffers = health.userRegistrationDiffers;
  }
}

void FindProblems(std::vector<ControlRow>& rows) {
  for (ControlRow& row : rows) {
    std::vector<std::string>& problems = row.problems;
    // Starting from empty lets the function run again after a later stage without doubling
    // entries.
    problems.clear();
    // These four exclude one another, the most basic first: a missing server is not also reported
    // for its bitness.
    if (!row.hasServerKey) problems.push_back("no server key");
    else if (row.server.empty()) problems.push_back("no server path");
    else if (!row.serverExists) problems.push_back("server missing");
    else if (row.bitnessMatches == false) problems.push_back("bitness");
    // An optional equals false only when it holds false, so a null one, meaning not known, is no
    // problem here or in the tests like it.
    if (row.progIdMatches == false) problems.push_back("progid");
    if (row.status != "unchecked" && row.status != "ok") problems.push_back("library");
    // Looks at the top level only. An error inside "dispatch" or "persistPropertyBag" does not
    // count, since the instance was created.
    if (row.objectSafety.is_object() && row.objectSafety.contains("error")) problems.push_back("instance");
    if (row.dependencyFailed) problems.push_back("dependency");
    if (row.typeLibRegistered == false) problems.push_back("typelib registration");
    if (row.officeKillBit == true) problems.push_back("office kill bit");
    if (row.userRegistrationDiffers) problems.push_back("user registration differs");
  }
}

bool ScriptableWithoutKillBit(const ControlRow& row) {
  // Comes first because a kill bit overrides both the registered mark and the control's own
  // answer.
  if (row.killBit) return false;
  if (row.safeForScripting) return true;
  const nlohmann::json& safety = row.objectSafety;
  // The keys are tested before they are read, as operator[] on a const JSON object requires the
  // key to exist. "supported" is absent when the query for dispatch failed.
  if (!safety.is_object() || !safety.contains("dispatch") || !safety["dispatch"].contains("supported")) return false;
  for (const nlohmann::json& option : safety["dispatch"]["supported"])
    if (option == "INTERFACESAFE_FOR_UNTRUSTED_CALLER") return true;
  return false;
}
