#pragma once
// The program under test, started as its own process, as a user starts it.
#include <windows.h>

#include <string>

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

 private:
  PROCESS_INFORMATION info_ = {};
};

// The full path of a file beside this test program.
std::wstring BesideThisProgram(const wchar_t* file);
