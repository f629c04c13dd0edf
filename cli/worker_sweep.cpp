#include "cli/worker_sweep.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "cli/worker_protocol.h"

namespace {

// With 0 as its number, GetTempFileNameW creates the file as well as naming it, so runs side by
// side don't pick the same name.
std::wstring TempListPath() {
  wchar_t dir[MAX_PATH] = {}, file[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"csc", 0, file);
  return file;
}

}  // namespace

SweepRun::SweepRun(std::wstring exe, std::vector<std::wstring> command, DWORD stallMs, bool walksItself)
    : exe_(std::move(exe)), command_(std::move(command)), stallMs_(stallMs) {
  if (walksItself) started_ = StartWorker(false);
}

SweepRun::~SweepRun() {
  if (!listPath_.empty()) DeleteFileW(listPath_.c_str());
}

bool SweepRun::StartWorker(bool withList) {
  std::vector<std::wstring> arguments = command_;
  if (withList) arguments.push_back(listPath_);
  return worker_.Start(exe_, arguments, stallMs_);
}

void SweepRun::Finish(const std::vector<std::string>& keys,
                      const std::function<bool(size_t, const std::string&)>& answered,
                      const std::function<void(size_t, const WorkerFailure&)>& failed) {
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i], i);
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
      started_ = StartWorker(true);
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

void SweepInSlices(const std::wstring& exe, const std::vector<std::wstring>& command, DWORD stallMs, unsigned jobs,
                   const std::vector<std::string>& keys,
                   const std::function<bool(size_t, const std::string&)>& answered,
                   const std::function<void(size_t, const WorkerFailure&)>& failed, const SweepProgress& progress) {
  jobs = std::clamp<unsigned>(jobs, 1, static_cast<unsigned>(std::max<size_t>(keys.size(), 1)));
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
    for (size_t i = slice; i < keys.size(); i += jobs) {
      sliceKeys.push_back(keys[i]);
      indexes.push_back(i);
    }
    SweepRun(exe, command, stallMs, false)
        .Finish(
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
  for (unsigned slice = 1; slice < jobs; ++slice) threads.emplace_back(sweep, slice);
  sweep(0);
  for (std::thread& thread : threads) thread.join();
}

EarlySweep::EarlySweep(std::vector<std::wstring> command, DWORD stallMs, unsigned jobs)
    : command_(std::move(command)), stallMs_(stallMs), jobs_(jobs) {
  if (jobs_ <= 1) walking_.emplace(std::wstring(), command_, stallMs_, true);
}

void EarlySweep::Finish(const std::vector<std::string>& keys,
                        const std::function<bool(size_t, const std::string&)>& answered,
                        const std::function<void(size_t, const WorkerFailure&)>& failed,
                        const SweepProgress& progress) {
  if (!walking_) return SweepInSlices({}, command_, stallMs_, jobs_, keys, answered, failed, progress);
  size_t settled = 0;
  walking_->Finish(
      keys,
      [&](size_t i, const std::string& line) {
        bool read = answered(i, line);
        if (read && progress) progress(++settled);
        return read;
      },
      [&](size_t i, const WorkerFailure& failure) {
        failed(i, failure);
        if (progress) progress(++settled);
      });
}
