#pragma once
// Implemented in cli/saved/fleet.cpp.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/saved/saved_list.h"

// The saved lists of many machines as one table: a column per machine and view, a row per
// control (by CLSID and view, as diff matches them), each cell the control's state there.

// How a state is shown: its colour goes with its words.
enum class StateKind { Ok, Unchecked, Problem, Scriptable };
const char* StateKindName(StateKind kind);  // "ok", "unchecked", "problem", "scriptable"

struct FleetState {
  std::string text;  // "ok", "unchecked", or the problem words joined by "; "
  StateKind kind = StateKind::Ok;
};

// A cell of a control that a machine doesn't have, and of a machine of the other view.
constexpr int kNotThere = -1;
constexpr int kOtherView = -2;

// The words of what a control may do with no kill bit to stop it; a kind of problem on the page.
extern const char kScriptableWords[];  // "safe for scripting without a kill bit"

struct ProblemCount {
  std::string kind;  // a problem's words, or kScriptableWords
  size_t count = 0;
};

struct FleetMachine {
  std::string name;       // the list's "computer", else its file's name
  int view = 0;
  std::string file;       // UTF-8
  std::string collected;  // "" when the list doesn't say
  std::vector<ProblemCount> kinds;  // its problems by kind, most first
  size_t problems = 0;              // its controls with a problem
  size_t scriptable = 0;            // its controls safe for scripting without a kill bit
};

struct FleetControl {
  std::string clsid;  // as the first list that has it spells it
  int view = 0;
  std::string name;
  std::vector<int> cells;  // per machine: an index into Fleet::states, kNotThere or kOtherView
  bool differs = false;        // its state, name or server is not the same on every machine of its view
  bool scriptable = false;     // safe for scripting without a kill bit on some machine
  size_t problemMachines = 0;  // the machines where it has a problem
  size_t machines = 0;         // the machines where it is
};

// A list that another list of the same machine and view, collected later, replaced.
struct LeftOutList {
  std::string file;
  std::string machine;
  int view = 0;
  std::string collected;
  std::string keptFile;
};

// A control's problem as the fleet has it: the control, a problem's words, and on how many machines.
struct CommonProblem {
  size_t control = 0;  // index into Fleet::controls
  std::string kind;
  size_t machines = 0;
};

struct Fleet {
  std::vector<FleetMachine> machines;  // by name, then view
  std::vector<FleetControl> controls;  // those that differ first, then by machines with a problem, then by name
  std::vector<FleetState> states;
  std::vector<LeftOutList> leftOut;
  std::vector<std::string> kinds;  // every kind of problem that a machine has, most common first
  std::vector<CommonProblem> commonProblems;  // the ten most common
  std::string oldest, newest;                 // of the lists' "collected"; "" when none says
  size_t problems = 0;           // the cells with a problem
  size_t controlsWithProblems = 0;
  size_t scriptable = 0;         // the cells of controls safe for scripting without a kill bit
};

// Takes the lists one at a time, keeping of each only what the table shows.
class FleetBuilder {
 public:
  // file: the list's file as given; its name stands for a list saved without "computer".
  void Add(const std::wstring& file, const SavedList& list);
  Fleet Finish();

 private:
  struct Entry {
    std::string key;  // ClsidKey
    std::string clsid, name, server;
    int state = 0;
    std::vector<std::string> words;
    bool scriptable = false;
  };
  struct Machine {
    FleetMachine machine;
    std::vector<Entry> entries;
  };
  int StateOf(std::string text, StateKind kind);

  std::vector<Machine> machines_;
  std::vector<FleetState> states_;
  std::unordered_map<std::string, int> stateIndex_;  // by text
};
