#include "discovery/control_health.h"

#include <objsafe.h>

#include <algorithm>

#include "common/error_codes.h"
#include "common/guid_text.h"
#include "common/utf8.h"
#include "discovery/class_registration.h"
#include "discovery/control_catalogue.h"
#include "discovery/server_machine.h"

namespace {

// Indexed by the value of LibraryStatus, so the texts must keep the enum's order.
constexpr const char* kStatusTexts[] = {"unchecked", "ok", "error", "crashed", "hung"};

// Indexed by the value of Problem: a new problem needs its row at the same position here, or the
// later ones get the wrong text and finder.
constexpr struct {
  const char* text;
  FilledBy foundBy;
} kProblems[] = {
    {"no server key", FilledBy::Listing}, {"no server path", FilledBy::Listing}, {"server missing", FilledBy::Listing},
    {"bitness", FilledBy::Listing},       {"progid", FilledBy::Listing},         {"library", FilledBy::Check},
    {"instance", FilledBy::Probe},        {"dependency", FilledBy::Check},       {"typelib registration", FilledBy::Check},
    {"office kill bit", FilledBy::Check}, {"user registration differs", FilledBy::Check},
};

bool ListedBefore(const ControlHealth& a, const ControlHealth& b) {
  // CompareControlNames takes ControlEntry records, so two temporary ones borrow the rows' names
  // for the call.
  ControlEntry x{}, y{};
  x.name = const_cast<char*>(a.ansiName.c_str());
  y.name = const_cast<char*>(b.ansiName.c_str());
  int names = CompareControlNames(&x, &y);
  // The CLSID breaks ties, so equal names get the same order on each listing.
  return names != 0 ? names < 0 : a.clsidText < b.clsidText;
}

ControlHealth ReadOne(const CLSID& clsid, RegistryView view) {
  ClassRegistration registration = ReadClassRegistration(clsid, view);
  ControlHealth row;
  row.clsidText = GuidText(clsid);
  row.ansiName = registration.name;
  row.name = WideToUtf8(registration.wideName);
  row.hasServerKey = registration.hasServerKey;
  row.server = WideToUtf8(registration.stored);
  row.serverExpanded = WideToUtf8(registration.expanded);
  if (registration.threadingModel) row.threadingModel = WideToUtf8(*registration.threadingModel);
  if (registration.progId) {
    row.progId = WideToUtf8(*registration.progId);
    row.progIdMatches = registration.progIdMatches;
  }
  ServerMachine machine = ServerMachine::Unknown;
  if (!registration.expanded.empty() && ReadServerMachine(FileOfView(registration.expanded, view), &machine)) {
    row.serverExists = true;
    row.serverMachine = ServerMachineName(machine);
    row.bitnessMatches = FitsView(machine, view);
  }
  row.killBit = registration.killBit;
  row.safeForScripting = registration.safeForScripting;
  row.safeForInitializing = registration.safeForInitializing;
  return row;
}

// A probe found no instance to ask.
bool NoInstance(const ControlHealth& row) {
  // A row that was not probed gives false. A probe that ended without an answer, or whose creation
  // failed, gives true.
  return row.objectSafety && (!row.objectSafety->answer || FAILED(row.objectSafety->answer->created));
}

}  // namespace

const char* LibraryStatusText(LibraryStatus status) { return kStatusTexts[static_cast<int>(status)]; }

const char* ProblemText(Problem problem) { return kProblems[static_cast<int>(problem)].text; }

FilledBy ProblemFoundBy(std::string_view text) {
  // The text must match exactly, case included.
  for (const auto& problem : kProblems)
    if (text == problem.text) return problem.foundBy;
  return FilledBy::Listing;
}

LibraryCheck LibraryLoaded(int types) { return {LibraryStatus::Ok, std::nullopt, std::nullopt, types}; }

LibraryCheck LibraryFailed(const Outcome& error) {
  return {LibraryStatus::Error, error, error.Message(), std::nullopt};
}

LibraryCheck LibraryWorkerFailed(LibraryStatus status, std::string said) {
  // There is no error code to keep here; the worker's words serve as the message.
  return {status, std::nullopt, std::move(said), std::nullopt};
}

int ReadControlHealth(RegistryView view, std::vector<ControlHealth>& rows) {
  std::vector<CLSID> classes;
  // On this failure rows keeps its former content, as it is cleared only once the classes are
  // read.
  if (!ReadControlClasses(view, classes)) return ERR_NO_CLASS_ENUM;
  rows.clear();
  rows.reserve(classes.size());
  for (const CLSID& clsid : classes) rows.push_back(ReadOne(clsid, view));
  std::stable_sort(rows.begin(), rows.end(), ListedBefore);
  return static_cast<int>(rows.size());
}

void FindProblems(std::vector<ControlHealth>& rows) {
  for (ControlHealth& row : rows) {
    std::vector<Problem>& problems = row.problems;
    // Starting from an empty list lets the function run repeatedly without doubling problems.
    problems.clear();
    // One chain, so a row gets at most one of these four: without a server key, the missing path
    // and file are not reported as well.
    if (!row.hasServerKey) problems.push_back(Problem::NoServerKey);
    else if (row.server.empty()) problems.push_back(Problem::NoServerPath);
    else if (!row.serverExists) problems.push_back(Problem::ServerMissing);
    else if (row.bitnessMatches == false) problems.push_back(Problem::Bitness);
    // An empty optional doesn't equal false, so an unknown match is no problem; the same holds for
    // the optional comparisons below.
    if (row.progIdMatches == false) problems.push_back(Problem::ProgId);
    // Leaves Error, Crashed and Hung as library problems.
    if (row.library.status != LibraryStatus::Unchecked && row.library.status != LibraryStatus::Ok)
      problems.push_back(Problem::Library);
    if (NoInstance(row)) problems.push_back(Problem::Instance);
    if (row.dependencyFailed) problems.push_back(Problem::Dependency);
    if (row.typeLibRegistered == false) problems.push_back(Problem::TypeLibRegistration);
    if (row.officeKillBit == true) problems.push_back(Problem::OfficeKillBit);
    if (row.userRegistrationDiffers) problems.push_back(Problem::UserRegistrationDiffers);
  }
}

bool ScriptableWithoutKillBit(const ControlHealth& row) {
  // The kill bit outweighs both the registry's mark and the object's own answer.
  if (row.killBit) return false;
  // The registry's mark is enough by itself; only without it is a probe's answer needed.
  if (row.safeForScripting) return true;
  if (!row.objectSafety || !row.objectSafety->answer) return false;
  const ObjectSafety& answer = *row.objectSafety->answer;
  // The flags count only if the instance was made and the dispatch query succeeded. Supported
  // flags of 3 pass, as 3 & 1 is 1; flags of 2, for untrusted data alone, don't.
  return SUCCEEDED(answer.created) && answer.implemented && SUCCEEDED(answer.dispatch.result) &&
         (answer.dispatch.supported & INTERFACESAFE_FOR_UNTRUSTED_CALLER) != 0;
}
