#include "cli/worker.h"

#include <psapi.h>

#include "common/command_line.h"

namespace {

constexpr DWORD kMemoryCheckMs = 200;

SIZE_T CommittedBytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return 0;
  return counters.PagefileUsage > counters.WorkingSetSize ? counters.PagefileUsage : counters.WorkingSetSize;
}

// The crash line's start, as the crash report writes it.
constexpr char kCrashLine[] = "ctrlscope-cli: crashed";
constexpr size_t kProgramPrefix = sizeof "ctrlscope-cli: " - 1;

}  // namespace

std::wstring ThisProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

Worker::~Worker() { Stop(); }

void Worker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  if (process_) {
    TerminateProcess(process_.Get(), 255);
    WaitForSingleObject(process_.Get(), 10000);
  }
  process_.Reset();
  output_.Reset();
}

bool Worker::Start(const std::wstring& program, const std::vector<std::wstring>& arguments, DWORD stallMs) {
  Stop();
  stopping_ = false;
  hungBecause_.clear();
  pending_.clear();
  lastWords_.clear();
  stallMs_ = stallMs;

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 64 * 1024)) return false;
  output_.Reset(readEnd);
  KernelHandle childEnd(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  std::vector<std::wstring> command = {L"worker"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  process_ = StartProcess(program.empty() ? ThisProgram() : program, command, childEnd.Get(), childEnd.Get());
  if (!process_) return false;
  childEnd.Reset();  // the worker holds the only writing end: its end is the pipe's end

  lastProgress_ = GetTickCount64();
  watchdog_ = std::thread(&Worker::Watch, this);
  return true;
}

void Worker::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::milliseconds(kMemoryCheckMs));
    if (stopping_) return;
    const char* why = nullptr;
    if (GetTickCount64() - lastProgress_ > stallMs_) why = "it stalled";
    else if (CommittedBytes(process_.Get()) > kWorkerMemoryBound) why = "it took more memory than any library needs";
    if (!why) continue;
    hungBecause_ = why;
    TerminateProcess(process_.Get(), 255);
    return;
  }
}

Worker::Event Worker::Next(std::string& text) {
  for (;;) {
    if (size_t end = pending_.find('\n'); end != std::string::npos) {
      text = pending_.substr(0, end > 0 && pending_[end - 1] == '\r' ? end - 1 : end);
      pending_.erase(0, end + 1);
      if (text.rfind(kCrashLine, 0) == 0) {
        lastWords_ = text.substr(kProgramPrefix);
        continue;
      }
      std::lock_guard lock(mutex_);
      lastProgress_ = GetTickCount64();
      return Event::Line;
    }
    char buffer[4096];
    DWORD read = 0;
    if (ReadFile(output_.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
      pending_.append(buffer, read);
      continue;
    }
    // The pipe has ended: so has the worker.
    WaitForSingleObject(process_.Get(), 30000);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    DWORD exitCode = 0;
    GetExitCodeProcess(process_.Get(), &exitCode);
    if (!hungBecause_.empty()) {
      text = hungBecause_;
      return Event::Hung;
    }
    text = lastWords_;
    return exitCode == 0 && lastWords_.empty() ? Event::Ended : Event::Crashed;
  }
}
