#include "cli/workers/worker.h"

#include <psapi.h>

#include "common/command_line.h"

namespace {

constexpr DWORD kMemoryCheckMs = 200;
constexpr int kStartAttempts = 3;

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
  if (reading_) {
    CancelIoEx(output_.Get(), &read_);
    WaitForSingleObject(readDone_.Get(), 10000);
    reading_ = false;
  }
  process_.Reset();
  output_.Reset();
}

bool Worker::Start(const std::wstring& program, const std::vector<std::wstring>& arguments, DWORD stallMs) {
  Stop();
  stopping_ = false;
  over_ = false;
  hungBecause_.clear();
  pending_.clear();
  lastWords_.clear();
  stallMs_ = stallMs;
  if (!readDone_) readDone_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!fired_) fired_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!readDone_ || !fired_) return false;
  ResetEvent(fired_.Get());

  std::vector<std::wstring> command = {L"worker"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // Under Wine, CreateProcess waits for the new process's start-up and fails when the process
  // ends during it (killed from outside, at that moment): a new one is started, a few times.
  bool started = false;
  for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt)
    started = Launch(program.empty() ? ThisProgram() : program, command);
  if (!started) return false;

  lastProgress_ = GetTickCount64();
  watchdog_ = std::thread(&Worker::Watch, this);
  return true;
}

bool Worker::Launch(const std::wstring& program, const std::vector<std::wstring>& command) {
  // A named pipe, since an anonymous one can't be read with a wait beside the read; named for
  // this process and a count, so that no other reader can have its name. A process id comes
  // back soon (under Wine within seconds), and a worker of an earlier process of this id may
  // still hold its end of a pipe of this name: the next count is taken then.
  static LONG count;
  std::wstring name;
  output_.Reset();
  for (int tries = 0; !output_ && tries < 64; ++tries) {
    name = L"\\\\.\\pipe\\ctrlscope-worker-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&count));
    output_.Reset(NullIfInvalid(CreateNamedPipeW(name.c_str(),
                                                 PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 64 * 1024, 0,
                                                 nullptr)));
    if (!output_ && GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_PIPE_BUSY) return false;
  }
  if (!output_) return false;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  KernelHandle childEnd(NullIfInvalid(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherit,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!childEnd) return false;
  // No console: none is needed, and a console host started for the worker would inherit the
  // pipe and outlive it.
  process_ = StartProcess(program, command, childEnd.Get(), childEnd.Get(), DETACHED_PROCESS);
  return static_cast<bool>(process_);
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
    SetEvent(fired_.Get());
    return;
  }
}

bool Worker::Read() {
  if (over_) return false;
  for (;;) {
    if (!reading_) {
      read_ = {};
      read_.hEvent = readDone_.Get();
      ResetEvent(readDone_.Get());
      if (!ReadFile(output_.Get(), buffer_, sizeof buffer_, nullptr, &read_) && GetLastError() != ERROR_IO_PENDING)
        break;  // the pipe has closed: every writer is gone
      reading_ = true;
    }
    // The read first: what the worker wrote before it ended is taken before its end.
    HANDLE waits[] = {readDone_.Get(), process_.Get(), fired_.Get()};
    DWORD woke = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0) break;
    reading_ = false;
    DWORD read = 0;
    if (!GetOverlappedResult(output_.Get(), &read_, &read, FALSE)) break;
    if (read > 0) {
      pending_.append(buffer_, read);
      return true;
    }
  }
  TakeWhatIsLeft();
  over_ = true;
  return !pending_.empty();
}

void Worker::TakeWhatIsLeft() {
  if (reading_) {
    CancelIoEx(output_.Get(), &read_);
    DWORD read = 0;
    if (WaitForSingleObject(readDone_.Get(), 10000) == WAIT_OBJECT_0 &&
        GetOverlappedResult(output_.Get(), &read_, &read, FALSE))
      pending_.append(buffer_, read);
    reading_ = false;
  }
  // The worker has ended, but something else may hold the pipe open: only what it holds now.
  DWORD available = 0;
  while (PeekNamedPipe(output_.Get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    read_ = {};
    read_.hEvent = readDone_.Get();
    ResetEvent(readDone_.Get());
    DWORD read = 0;
    DWORD wanted = available < sizeof buffer_ ? available : static_cast<DWORD>(sizeof buffer_);
    if (!ReadFile(output_.Get(), buffer_, wanted, nullptr, &read_) && GetLastError() != ERROR_IO_PENDING) break;
    if (!GetOverlappedResult(output_.Get(), &read_, &read, TRUE) || read == 0) break;
    pending_.append(buffer_, read);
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
    if (!Read()) return Ended(text);
  }
}

// The pipe has nothing more: the worker has ended, or the pipe closed and it will end (by itself,
// or by the watchdog's hand).
Worker::Event Worker::Ended(std::string& text) {
  HANDLE waits[] = {process_.Get(), fired_.Get()};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) WaitForSingleObject(process_.Get(), 10000);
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
