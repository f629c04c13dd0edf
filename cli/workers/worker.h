#pragma once
// Implemented in cli/workers/worker.cpp.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/scoped.h"

// This program started again by itself ("ctrlscope-cli worker ...") to do what may crash or
// stall the process that does it: loading a library, creating a control's instance. It answers
// in lines on one pipe (its standard output and standard error); a watchdog ends it when it
// writes nothing for the stall bound or holds more memory than any library needs. The pipe is
// read while the worker's end and the watchdog are waited for, so a worker that ends while
// something else holds the pipe open (a process it started) ends the reading all the same.
class Worker {
 public:
  enum class Event { Line, Ended, Crashed, Hung };

  Worker() = default;
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts exe (this program when empty) as "exe worker ARGUMENTS..."; a start that fails is
  // tried again, a few times at most.
  bool Start(const std::wstring& exe, const std::vector<std::wstring>& arguments, DWORD stallMs);

  // The next line the worker writes (Line), or how it ended before writing one: Ended with
  // exit code 0, Crashed otherwise (text holds its crash line, without the program's name,
  // when it wrote one), Hung when the watchdog ended it (text says why).
  Event Next(std::string& text);

 private:
  // Makes the pipe and starts the process once; false when either fails.
  bool Launch(const std::wstring& program, const std::vector<std::wstring>& command);
  void Watch();
  void Stop();
  // Waits for more of the worker's output; false once there is none to wait for (the worker
  // ended, the watchdog ended it, or the pipe closed), after what the pipe still held is taken.
  bool Read();
  void TakeWhatIsLeft();
  Event Ended(std::string& text);

  KernelHandle process_;
  KernelHandle output_;     // the pipe's reading end, for overlapped reads
  KernelHandle readDone_;   // the event of the read in flight
  KernelHandle fired_;      // set by the watchdog once it has ended the worker
  OVERLAPPED read_ = {};
  bool reading_ = false;    // a read is in flight into buffer_
  bool over_ = false;       // nothing more will come
  char buffer_[4096];
  std::string pending_;
  std::string lastWords_;
  DWORD stallMs_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread watchdog_;
  ULONGLONG lastProgress_ = 0;
  bool stopping_ = false;
  std::string hungBecause_;  // set by the watchdog once it ended the worker
};

// The full path of this program.
std::wstring ThisProgram();

// A timeout in seconds (positive and finite, as the command line takes it) in milliseconds,
// at most a day.
inline DWORD TimeoutMs(double seconds) { return static_cast<DWORD>((seconds < 86400.0 ? seconds : 86400.0) * 1000); }

// The most memory a worker may commit before it is taken for a runaway.
constexpr SIZE_T kWorkerMemoryBound = SIZE_T{1536} * 1024 * 1024;
