#pragma once
// Implemented in cli/workers/worker_sweep.cpp.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/workers/worker.h"

// How a worker failed an item: it crashed or stalled on it (said is what it said or, when it
// said nothing, that it ended), or its answer doesn't read (said is UnreadableAnswer's text).
struct WorkerFailure {
  enum class Kind { Crashed, Hung, Unreadable };
  Kind kind;
  std::string said;
};

// Hands items to workers running `worker COMMAND... [LISTFILE]`: exe is this program (when
// empty), or the other architecture's companion. Each item is named by its key (a braced CLSID),
// which may be followed by a space and what the worker needs to know of the item (ItemKey is the
// key alone); a list file holds the items left, one a line. A worker writes a start line before
// it begins an item and one answer line when it is done with it, which goes to answered(i, line),
// false when the line doesn't read. An item whose worker failed goes to failed, and a new worker
// goes on with the items left, so that every item ends in one of the two. A worker that can't be
// started fails every item left.
class SweepRun {
 public:
  // With walksItself the first worker is given no list: it finds the items itself (walkArguments
  // follow its command), and is started at once, so that it works while the caller reads what it
  // needs for Finish.
  SweepRun(std::wstring exe, std::vector<std::wstring> command, DWORD stallMs, bool walksItself,
           const std::vector<std::wstring>& walkArguments = {});
  ~SweepRun();
  SweepRun(const SweepRun&) = delete;
  SweepRun& operator=(const SweepRun&) = delete;

  void Finish(const std::vector<std::string>& keys, const std::function<bool(size_t, const std::string&)>& answered,
              const std::function<void(size_t, const WorkerFailure&)>& failed);

 private:
  bool StartWorker();  // with the list of the items left

  std::wstring exe_;
  std::vector<std::wstring> command_;
  DWORD stallMs_;
  bool started_ = false;
  Worker worker_;
  std::wstring listPath_;
};

// The key of an item alone, and what follows it (empty when nothing does).
inline std::string ItemKey(const std::string& item) { return item.substr(0, item.find(' ')); }
inline std::string ItemDetail(const std::string& item) {
  const size_t space = item.find(' ');
  return space == std::string::npos ? std::string() : item.substr(space + 1);
}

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

// The slice of jobs that a worker which walks the items itself takes an item into: a function of
// its key alone, so that the worker and this program agree whatever order each found them in.
unsigned SliceOfKey(const std::string& key, unsigned jobs);

// The words that tell a worker which walks the items itself to take those of one slice alone:
// "slice J N" after its command, which ReadWalkSlice reads.
std::vector<std::wstring> SliceArguments(unsigned slice, unsigned jobs);
struct WalkSlice {
  unsigned slice = 0, jobs = 1;
  bool Takes(const std::string& key) const { return SliceOfKey(key, jobs) == slice; }
};
// The slice of the words from `at` on: all when there are none, none when they don't read.
std::optional<WalkSlice> ReadWalkSlice(const std::vector<std::string>& arguments, size_t at);

// A sweep in jobs slices begun before its keys are known: its workers are started at once, each
// finds the items of its slice itself (SliceOfKey), and they work while the caller reads the keys
// that Finish needs. The output is the same as SweepInSlices', for any jobs.
class EarlySweep {
 public:
  EarlySweep(const std::vector<std::wstring>& command, DWORD stallMs, unsigned jobs);
  ~EarlySweep();
  EarlySweep(const EarlySweep&) = delete;
  EarlySweep& operator=(const EarlySweep&) = delete;
  void Finish(const std::vector<std::string>& keys, const std::function<bool(size_t, const std::string&)>& answered,
              const std::function<void(size_t, const WorkerFailure&)>& failed, const SweepProgress& progress = {});

 private:
  unsigned jobs_;
  std::vector<std::unique_ptr<SweepRun>> walking_;
  std::thread starting_;
};
