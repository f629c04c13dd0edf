#include "driver/program.h"

#include "driver/wait.h"
#include "driver/windows_of.h"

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
  return CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info_) != 0;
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

std::wstring BesideThisProgram(const wchar_t* file) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}
