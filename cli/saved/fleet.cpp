#include "cli/saved/fleet.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/utf8.h"

namespace {

using Json = nlohmann::json;

constexpr const char* kStateKindNames[] = {"ok", "unchecked", "problem", "scriptable"};

std::string Text(const Json& row, const char* field) {
  const auto found = row.find(field);
  if (found == row.end() || found->is_null()) return "";
  return found->is_string() ? found->get<std::string>() : found->dump();
}

bool IsTrue(const Json& row, const char* field) {
  const auto found = row.find(field);
  return found != row.end() && *found == true;
}

// Marked safe for scripting, or answering so to a probe, with no kill bit: as list counts it.
bool ScriptableWithoutKillBit(const Json& row) {
  if (IsTrue(row, "killBit")) return false;
  if (IsTrue(row, "safeForScripting")) return true;
  const auto safety = row.find("objectSafety");
  if (safety == row.end() || !safety->is_object()) return false;
  const auto dispatch = safety->find("dispatch");
  if (dispatch == safety->end() || !dispatch->is_object()) return false;
  const auto supported = dispatch->find("supported");
  if (supported == dispatch->end() || !supported->is_array()) return false;
  return std::find(supported->begin(), supported->end(), "INTERFACESAFE_FOR_UNTRUSTED_CALLER") != supported->end();
}

std::vector<std::string> Words(const Json& row) {
  std::vector<std::string> words;
  const auto problems = row.find("problems");
  if (problems == row.end() || !problems->is_array()) return words;
  for (const Json& word : *problems) words.push_back(word.is_string() ? word.get<std::string>() : word.dump());
  return words;
}

// The file's name without its folder and without ".json".
std::string FileName(const std::wstring& file) {
  const size_t slash = file.find_last_of(L"\\/:");
  std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
  if (name.size() > 5 && _wcsicmp(name.c_str() + name.size() - 5, L".json") == 0) name.resize(name.size() - 5);
  return WideToUtf8(name);
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void AddCount(std::vector<ProblemCount>& counts, const std::string& kind, size_t count = 1) {
  auto found = std::find_if(counts.begin(), counts.end(), [&](const ProblemCount& c) { return c.kind == kind; });
  if (found == counts.end()) counts.push_back({kind, count});
  else found->count += count;
}

void MostFirst(std::vector<ProblemCount>& counts) {
  std::stable_sort(counts.begin(), counts.end(), [](const ProblemCount& a, const ProblemCount& b) {
    return a.count != b.count ? a.count > b.count : a.kind < b.kind;
  });
}

}  // namespace

const char kScriptableWords[] = "safe for scripting without a kill bit";

const char* StateKindName(StateKind kind) { return kStateKindNames[static_cast<int>(kind)]; }

int FleetBuilder::StateOf(std::string text, StateKind kind) {
  auto [found, added] = stateIndex_.try_emplace(text, static_cast<int>(states_.size()));
  if (added) states_.push_back({std::move(text), kind});
  return found->second;
}

void FleetBuilder::Add(const std::wstring& file, const SavedList& list) {
  Machine machine;
  machine.machine.name = list.computer.empty() ? FileName(file) : list.computer;
  machine.machine.view = list.view;
  machine.machine.file = WideToUtf8(file);
  machine.machine.collected = list.collected;
  machine.entries.reserve(list.controls.size());
  for (const Json& row : list.controls) {
    Entry entry;
    entry.key = ClsidKey(row);
    entry.clsid = row["clsid"].get<std::string>();
    entry.name = Text(row, "name");
    entry.server = Text(row, "serverExpanded");
    entry.words = Words(row);
    entry.scriptable = ScriptableWithoutKillBit(row);
    std::string text;
    for (const std::string& word : entry.words) text += (text.empty() ? "" : "; ") + word;
    if (entry.scriptable) text += (text.empty() ? "" : "; ") + std::string(kScriptableWords);
    const std::string status = Text(row, "status");
    StateKind kind = !entry.words.empty() ? StateKind::Problem
                     : entry.scriptable   ? StateKind::Scriptable
                     : status == "ok"     ? StateKind::Ok
                                          : StateKind::Unchecked;
    if (text.empty()) text = status.empty() ? "unchecked" : status;
    entry.state = StateOf(std::move(text), kind);
    machine.entries.push_back(std::move(entry));
  }
  machines_.push_back(std::move(machine));
}

Fleet FleetBuilder::Finish() {
  Fleet fleet;
  // One list per machine and view: the one collected last (of equal times, the one given last).
  std::map<std::pair<std::string, int>, size_t> latest;
  std::vector<bool> kept(machines_.size(), false);
  for (size_t i = 0; i < machines_.size(); ++i) {
    const FleetMachine& machine = machines_[i].machine;
    auto [found, added] = latest.try_emplace({Upper(machine.name), machine.view}, i);
    if (!added && machines_[found->second].machine.collected <= machine.collected) found->second = i;
  }
  for (const auto& [key, index] : latest) kept[index] = true;
  for (size_t i = 0; i < machines_.size(); ++i) {
    if (kept[i]) continue;
    const FleetMachine& machine = machines_[i].machine;
    const size_t keptIndex = latest[{Upper(machine.name), machine.view}];
    fleet.leftOut.push_back(
        {machine.file, machine.name, machine.view, machine.collected, machines_[keptIndex].machine.file});
  }
  std::vector<Machine*> columns;
  for (size_t i = 0; i < machines_.size(); ++i)
    if (kept[i]) columns.push_back(&machines_[i]);
  std::stable_sort(columns.begin(), columns.end(), [](const Machine* a, const Machine* b) {
    return std::tuple(Lower(a->machine.name), a->machine.view) < std::tuple(Lower(b->machine.name), b->machine.view);
  });

  // The rows, by CLSID and view, in the order first met.
  std::map<std::pair<std::string, int>, size_t> rowOf;
  std::vector<std::pair<std::string, std::string>> firstSeen;  // name and server where first met
  std::map<std::pair<size_t, std::string>, size_t> problemMachines;  // (row, words) -> machines
  const size_t width = columns.size();
  for (size_t m = 0; m < width; ++m) {
    Machine& column = *columns[m];
    FleetMachine& machine = column.machine;
    if (!machine.collected.empty()) {
      if (fleet.oldest.empty() || machine.collected < fleet.oldest) fleet.oldest = machine.collected;
      if (machine.collected > fleet.newest) fleet.newest = machine.collected;
    }
    for (Entry& entry : column.entries) {
      auto [found, added] = rowOf.try_emplace({entry.key, machine.view}, fleet.controls.size());
      if (added) {
        FleetControl control;
        control.clsid = entry.clsid;
        control.view = machine.view;
        control.name = entry.name;
        control.cells.assign(width, kNotThere);
        fleet.controls.push_back(std::move(control));
        firstSeen.emplace_back(entry.name, entry.server);
      }
      const size_t r = found->second;
      FleetControl& control = fleet.controls[r];
      control.cells[m] = entry.state;
      ++control.machines;
      if (firstSeen[r].first != entry.name || firstSeen[r].second != entry.server) control.differs = true;
      if (!entry.words.empty()) {
        ++control.problemMachines;
        ++machine.problems;
        ++fleet.problems;
      }
      for (const std::string& word : entry.words) {
        AddCount(machine.kinds, word);
        ++problemMachines[{r, word}];
      }
      if (entry.scriptable) {
        control.scriptable = true;
        ++machine.scriptable;
        ++fleet.scriptable;
        AddCount(machine.kinds, kScriptableWords);
        ++problemMachines[{r, kScriptableWords}];
      }
    }
    column.entries = {};
    MostFirst(machine.kinds);
  }
  // A cell of a machine of the other view says so; a row differs where its machines of its view disagree.
  std::vector<ProblemCount> kinds;
  for (FleetControl& control : fleet.controls) {
    int first = kOtherView;
    for (size_t m = 0; m < width; ++m) {
      if (columns[m]->machine.view != control.view) {
        control.cells[m] = kOtherView;
        continue;
      }
      if (first == kOtherView) first = control.cells[m];
      else if (control.cells[m] != first) control.differs = true;
    }
    if (control.problemMachines > 0) ++fleet.controlsWithProblems;
  }
  for (const Machine* column : columns)
    for (const ProblemCount& kind : column->machine.kinds)
      AddCount(kinds, kind.kind, kind.count);
  MostFirst(kinds);
  for (const ProblemCount& kind : kinds) fleet.kinds.push_back(kind.kind);

  // The rows in the page's order; the common problems name their rows in that order.
  std::vector<size_t> order(fleet.controls.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::string> lowerNames;
  for (const FleetControl& control : fleet.controls) lowerNames.push_back(Lower(control.name));
  auto sortKey = [&](size_t i) {
    const FleetControl& c = fleet.controls[i];
    return std::tuple<bool, long long, const std::string&, const std::string&, int>(
        !c.differs, -static_cast<long long>(c.problemMachines), lowerNames[i], c.clsid, c.view);
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sortKey(a) < sortKey(b); });
  std::vector<size_t> position(order.size());
  std::vector<FleetControl> sorted;
  sorted.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    position[order[i]] = i;
    sorted.push_back(std::move(fleet.controls[order[i]]));
  }
  fleet.controls = std::move(sorted);

  for (const auto& [key, machines] : problemMachines) fleet.commonProblems.push_back({position[key.first], key.second, machines});
  std::stable_sort(fleet.commonProblems.begin(), fleet.commonProblems.end(),
                   [](const CommonProblem& a, const CommonProblem& b) {
                     return a.machines != b.machines ? a.machines > b.machines : a.control < b.control;
                   });
  if (fleet.commonProblems.size() > 10) fleet.commonProblems.resize(10);

  for (Machine* column : columns) fleet.machines.push_back(std::move(column->machine));
  fleet.states = std::move(states_);
  machines_.clear();
  return fleet;
}
