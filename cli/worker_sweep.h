#pragma once
// Implemented in cli/worker_sweep.cpp.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/worker.h"

// How a worker failed an item: it crashed or stalled on it (said is what it said or, when it
// said nothing, that it ended), or its answer doesn't read (said is UnreadableAnswer's text).
struct WorkerFailure {
  enum class Kind { Crashed, Hung, Unreadable };
  Kind kind;
  std::string said;
};

// Hands items to workers running `worker COMMAND... [LISTFILE]`: exe is this program (when
// empty), or the other architecture's companion. Each item is named by its key (a braced CLSID);
// a list file holds the keys of the items left, one a line. A worker writes a start line before
// it begins an item and one answer line when it is done with it, which goes to answered(i, line),
// false when the line doesn't read. An item whose worker failed goes to failed, and a new worker
// goes on with the items left, so that every item ends in one of the two. A worker that can't be
// started fails every item left.
class SweepRun {
 public:
  // With walksItself the first worker is given no list: it finds the items itself, and is
  // started at once, so that it works while the caller reads what it needs for Finish.
  SweepRun(std::wstring exe, std::vector<std::wstring> command, DWORD stallMs, bool walksItself);
  ~SweepRun();
  SweepRun(const SweepRun&) = delete;
  SweepRun& operator=(const SweepRun&) = delete;

  void Finish(const std::vector<std::string>& keys, const std::function<bool(size_t, const std::string&)>& answered,
              const std::function<void(size_t, const WorkerFailure&)>& failed);

 private:
  bool StartWorker(bool withList);

  std::wstring exe_;
  std::vector<std::wstring> command_;
  DWORD stallMs_;
  bool started_ = false;
  Worker worker_;
  std::wstring listPath_;
};

// The number of sweeps that run at once by default: the machine's processors, at most 8.
unsigned DefaultJobs();

// What a sweep reports as it goes: called with the number of items settled so far, from any of
// the sweeps' threads (one at a time).
using SweepProgress = std::function<void(size_t settled)>;

// Runs `jobs` sweeps at once, each with its own workers, over disjoint slices of the keys (item
// i goes to slice i % jobs); answered and failed are called with the item's index in keys, from
// the sweeps' threads, each item's by one thread alone. With one job it is one SweepRun.
void SweepInSlices(const std::wstring& exe, const std::vector<std::wstring>& command, DWORD stallMs, unsigned jobs,
                   const std::vector<std::string>& keys,
                   const std::function<bool(size_t, const std::string&)>& answered,
                   const std::function<void(size_t, const WorkerFailure&)>& failed,
                   const SweepProgress& progress = {});

// SweepInSlices begun before its keys are known: with one job, its worker is started at once and
// finds the items itself, so that it works while the caller reads the keys that Finish needs.
class EarlySweep {
 public:
  EarlySweep(std::vector<std::wstring> command, DWORD stallMs, unsigned jobs);
  void Finish(const std::vector<std::string>& keys, const std::function<bool(size_t, const std::string&)>& answered,
              const std::function<void(size_t, const WorkerFailure&)>& failed, const SweepProgress& progress = {});

 private:
  std::vector<std::wstring> command_;
  DWORD stallMs_;
  unsigned jobs_;
  std::optional<SweepRun> walking_;
};
