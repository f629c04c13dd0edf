#include "driver/program.h"

#include <cwchar>

#include "driver/wait.h"
#include "driver/windows_of.h"
#include "driver/wine_output.h"

namespace {

// This process's environment for the program, with Wine's traces of window classes added to
// whatever WINEDEBUG asks for: they tell whether and when the program registered a class.
std::wstring EnvironmentWithClassTraces() {
  std::wstring block;
  std::wstring debug;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += std::wcslen(entry) + 1) {
    if (_wcsnicmp(entry, L"WINEDEBUG=", 10) == 0) {
      debug = entry + 10;
      continue;
    }
    block.append(entry).push_back(L'\0');
  }
  if (strings) FreeEnvironmentStringsW(strings);
  block.append(L"WINEDEBUG=").append(debug.empty() ? L"" : debug + L",").append(L"+class").push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

RunningProgram::~RunningProgram() {
  if (!info_.hProcess) return;
  if (Running()) {
    TerminateProcess(info_.hProcess, 255);
    WaitForSingleObject(info_.hProcess, kGenerousWait);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool RunningProgram::Start(const std::wstring& exePath) {
  std::wstring commandLine = L"\"" + exePath + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // The traces are asked for only where they are kept, to be read back; elsewhere they would
  // only fill the output.
  outputFrom_ = WineOutputSize();
  std::wstring environment = outputFrom_ ? EnvironmentWithClassTraces() : std::wstring();
  startTick_ = GetTickCount64();
  // Suspended until its windows are watched, so that none is missed.
  if (!CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, outputFrom_ ? environment.data() : nullptr,
                      nullptr, &startup, &info_))
    return false;
  windows_.Watch(info_.dwProcessId);
  ResumeThread(info_.hThread);
  return true;
}

HWND RunningProgram::WaitForWindow(const char* windowClass, DWORD bound) {
  HWND found = nullptr;
  WaitFor([&] {
    found = FindWindowOf(Id(), windowClass, nullptr);
    return found != nullptr || !Running();
  }, bound);
  return found;
}

bool RunningProgram::WaitForExit(DWORD bound, DWORD* exitCode) {
  if (!WaitFor([&] { return !Running(); }, bound)) return false;
  return GetExitCodeProcess(info_.hProcess, exitCode) != 0;
}

bool RunningProgram::Running() const {
  return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<std::vector<std::string>> RunningProgram::WineOutputOfMainThread() const {
  if (!outputFrom_) return std::nullopt;
  return WineOutputOfThread(*outputFrom_, info_.dwThreadId);
}

std::optional<ULONGLONG> RunningProgram::MillisecondsRun() const {
  FILETIME created, exited, kernel, user;
  if (Running() || !GetProcessTimes(info_.hProcess, &created, &exited, &kernel, &user)) return std::nullopt;
  ULARGE_INTEGER from = {{created.dwLowDateTime, created.dwHighDateTime}};
  ULARGE_INTEGER to = {{exited.dwLowDateTime, exited.dwHighDateTime}};
  return (to.QuadPart - from.QuadPart) / 10000;
}

std::wstring BesideThisProgram(const wchar_t* file) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}
