#pragma once
// Implemented in cli/worker_sweep.cpp.
#include <windows.h>

#include <functional>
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
