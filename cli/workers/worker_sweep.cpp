#include "cli/workers/worker_sweep.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "cli/workers/worker_protocol.h"

namespace {

std::wstring TempListPath() {
  wchar_t dir[MAX_PATH] = {}, file[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"csc", 0, file);
  return file;
}

}  // namespace

SweepRun::SweepRun(std::wstring exe, std::vector<std::wstring> command, DWORD stallMs, bool walksItself,
                   const std::vector<std::wstring>& walkArguments)
    : exe_(std::move(exe)), command_(std::move(command)), stallMs_(stallMs) {
  if (!walksItself) return;
  std::vector<std::wstring> arguments = command_;
  arguments.insert(arguments.end(), walkArguments.begin(), walkArguments.end());
  started_ = worker_.Start(exe_, arguments, stallMs_);
}

SweepRun::~SweepRun() {
  if (!listPath_.empty()) DeleteFileW(listPath_.c_str());
}

bool SweepRun::StartWorker() {
  std::vector<std::wstring> arguments = command_;
  arguments.push_back(listPath_);
  return worker_.Start(exe_, arguments, stallMs_);
}

void SweepRun::Finish(const std::vector<std::string>& keys,
                      const std::function<bool(size_t, const std::string&)>& answered,
                      const std::function<void(size_t, const WorkerFailure&)>& failed) {
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < keys.size(); ++i) index.emplace(ItemKey(keys[i]), i);
  std::vector<bool> settled(keys.size(), false);
  size_t left = keys.size();
  auto settle = [&](size_t i) {
    settled[i] = true;
    --left;
  };
  auto writeList = [&] {
    if (listPath_.empty()) listPath_ = TempListPath();
    std::ofstream list{std::filesystem::path(listPath_)};
    for (size_t i = 0; i < keys.size(); ++i)
      if (!settled[i]) list << keys[i] << "\n";
  };

  int fruitless = 0;
  bool first = started_;  // a worker that walks by itself is running already
  while (left > 0) {
    if (!first) {
      writeList();
      started_ = StartWorker();
    }
    first = false;
    if (!started_) {
      for (size_t i = 0; i < settled.size(); ++i)
        if (!settled[i]) failed(i, {WorkerFailure::Kind::Crashed, "the worker process could not be started"});
      break;
    }
    const size_t before = left;
    size_t current = settled.size();  // none until the worker says which
    std::string line;
    for (;;) {
      Worker::Event event = worker_.Next(line);
      if (event == Worker::Event::Line) {
        if (std::optional<std::string> key = ReadStartLine(line)) {
          auto found = index.find(*key);
          current = found != index.end() && !settled[found->second] ? found->second : settled.size();
          continue;
        }
        if (current == settled.size()) continue;  // an answer for an item that isn't this run's
        const size_t item = std::exchange(current, settled.size());
        settle(item);
        if (answered(item, line)) continue;
        // A worker that writes wrong can't be trusted with the rest: the next one goes on.
        failed(item, {WorkerFailure::Kind::Unreadable, UnreadableAnswer(line)});
        break;
      }
      if (current < settled.size()) {
        // It crashed, stalled or ended on the item it was doing; the next worker goes on after it.
        const WorkerFailure::Kind kind =
            event == Worker::Event::Hung ? WorkerFailure::Kind::Hung : WorkerFailure::Kind::Crashed;
        failed(current, {kind, line.empty() ? "the worker process ended" : line});
        settle(current);
      }
      break;
    }
    // A worker that settles nothing leaves its items to the next one, a few times at most.
    if (left == before && left > 0 && ++fruitless == 3) {
      for (size_t i = 0; i < settled.size(); ++i)
        if (!settled[i]) failed(i, {WorkerFailure::Kind::Crashed, "the worker process ended before it answered"});
      break;
    }
    if (left < before) fruitless = 0;
  }
}

unsigned DefaultJobs() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  return std::clamp<unsigned>(system.dwNumberOfProcessors, 1, 8);
}

namespace {

// Finishes each slice's run in a thread of its own, item i of keys in the run of slice sliceOf(i).
void FinishSlices(const std::vector<SweepRun*>& runs, const std::vector<std::string>& keys,
                  const std::function<unsigned(size_t)>& sliceOf,
                  const std::function<bool(size_t, const std::string&)>& answered,
                  const std::function<void(size_t, const WorkerFailure&)>& failed, const SweepProgress& progress) {
  std::mutex reporting;
  size_t settled = 0;
  auto settle = [&] {
    if (!progress) return;
    std::lock_guard<std::mutex> lock(reporting);
    progress(++settled);
  };
  auto sweep = [&](unsigned slice) {
    std::vector<std::string> sliceKeys;
    std::vector<size_t> indexes;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (sliceOf(i) != slice) continue;
      sliceKeys.push_back(keys[i]);
      indexes.push_back(i);
    }
    runs[slice]->Finish(
        sliceKeys,
        [&](size_t i, const std::string& line) {
          bool read = answered(indexes[i], line);
          if (read) settle();  // one that doesn't read is settled as failed
          return read;
        },
        [&](size_t i, const WorkerFailure& failure) {
          failed(indexes[i], failure);
          settle();
        });
  };
  std::vector<std::thread> threads;
  for (unsigned slice = 1; slice < runs.size(); ++slice) threads.emplace_back(sweep, slice);
  sweep(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

void SweepInSlices(const std::wstring& exe, const std::vector<std::wstring>& command, DWORD stallMs, unsigned jobs,
                   const std::vector<std::string>& keys,
                   const std::function<bool(size_t, const std::string&)>& answered,
                   const std::function<void(size_t, const WorkerFailure&)>& failed, const SweepProgress& progress) {
  jobs = std::clamp<unsigned>(jobs, 1, static_cast<unsigned>(std::max<size_t>(keys.size(), 1)));
  std::vector<std::unique_ptr<SweepRun>> owned;
  std::vector<SweepRun*> runs;
  for (unsigned slice = 0; slice < jobs; ++slice) {
    owned.push_back(std::make_unique<SweepRun>(exe, command, stallMs, false));
    runs.push_back(owned.back().get());
  }
  FinishSlices(runs, keys, [&](size_t i) { return static_cast<unsigned>(i % jobs); }, answered, failed, progress);
}

unsigned SliceOfKey(const std::string& key, unsigned jobs) {
  // FNV-1a: the keys of a machine's classes and libraries spread evenly.
  uint32_t hash = 2166136261u;
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  return jobs > 1 ? hash % jobs : 0;
}

std::vector<std::wstring> SliceArguments(unsigned slice, unsigned jobs) {
  return {L"slice", std::to_wstring(slice), std::to_wstring(jobs)};
}

std::optional<WalkSlice> ReadWalkSlice(const std::vector<std::string>& arguments, size_t at) {
  if (arguments.size() == at) return WalkSlice{};
  auto number = [](const std::string& text) -> std::optional<unsigned> {
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    return static_cast<unsigned>(std::stoul(text));
  };
  if (arguments.size() != at + 3 || arguments[at] != "slice") return std::nullopt;
  std::optional<unsigned> slice = number(arguments[at + 1]), jobs = number(arguments[at + 2]);
  if (!slice || !jobs || *jobs == 0 || *slice >= *jobs) return std::nullopt;
  return WalkSlice{*slice, *jobs};
}

EarlySweep::EarlySweep(const std::vector<std::wstring>& command, DWORD stallMs, unsigned jobs)
    : jobs_(std::max(jobs, 1u)) {
  // Started from a thread of their own: a process start takes long enough, eight times over, to
  // be worth walking the registry beside.
  starting_ = std::thread([this, command, stallMs] {
    for (unsigned slice = 0; slice < jobs_; ++slice)
      walking_.push_back(
          std::make_unique<SweepRun>(std::wstring(), command, stallMs, true,
                                     jobs_ > 1 ? SliceArguments(slice, jobs_) : std::vector<std::wstring>{}));
  });
}

EarlySweep::~EarlySweep() {
  if (starting_.joinable()) starting_.join();
}

void EarlySweep::Finish(const std::vector<std::string>& keys,
                        const std::function<bool(size_t, const std::string&)>& answered,
                        const std::function<void(size_t, const WorkerFailure&)>& failed,
                        const SweepProgress& progress) {
  starting_.join();
  std::vector<SweepRun*> runs;
  for (const std::unique_ptr<SweepRun>& run : walking_) runs.push_back(run.get());
  FinishSlices(runs, keys, [&](size_t i) { return SliceOfKey(ItemKey(keys[i]), jobs_); }, answered, failed, progress);
}
