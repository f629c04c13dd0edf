#pragma once
// The program under test, started as its own process, as a user starts it; what it did before
// it showed a window is recorded (its windows' events, Wine's class traces of it), so that one
// that ends early can be told apart from one that is slow.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/window_events.h"

class RunningProgram {
 public:
  RunningProgram() = default;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  // Ends the process if it is still running.
  ~RunningProgram();

  bool Start(const std::wstring& exePath);

  // The process's visible top-level window of the class, or null once bound has passed.
  HWND WaitForWindow(const char* windowClass, DWORD bound);

  // True once the process has ended within bound; its exit code then goes to *exitCode.
  bool WaitForExit(DWORD bound, DWORD* exitCode);
  bool Running() const;

  DWORD Id() const { return info_.dwProcessId; }
  DWORD ThreadId() const { return info_.dwThreadId; }
  HANDLE Handle() const { return info_.hProcess; }

  // The windows that the process created, showed and destroyed, as far as they have arrived.
  const WindowEvents& Windows() const { return windows_; }
  // Wine's lines of the process's first thread (Wine's class traces among them), when they are
  // kept (tools/wine-start.sh).
  std::optional<std::vector<std::string>> WineOutputOfMainThread() const;
  // How long the process ran, once it has ended.
  std::optional<ULONGLONG> MillisecondsRun() const;
  // GetTickCount64() when the process was created.
  ULONGLONG StartTick() const { return startTick_; }

 private:
  PROCESS_INFORMATION info_ = {};
  WindowEvents windows_;
  std::optional<ULONGLONG> outputFrom_;
  ULONGLONG startTick_ = 0;
};

// The full path of a file beside this test program.
std::wstring BesideThisProgram(const wchar_t* file);
