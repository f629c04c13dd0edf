#include "bench/list_bench.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "common/command_line.h"
#include "common/scoped.h"
#include "discovery/control_catalogue.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"

namespace {

std::wstring BesideThisProgram(const wchar_t* file) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

// Runs the console program with its output going to a file, and waits for it to end.
DWORD RunCli(const std::wstring& arguments, const std::wstring& outputPath) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  KernelHandle out(NullIfInvalid(
      CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr)));
  const std::wstring exe = BesideThisProgram(L"ctrlscope-cli.exe");
  std::wstring commandLine = QuoteArgument(exe) + L" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.Get();
  startup.hStdError = out.Get();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return 255;
  KernelHandle processHandle(process.hProcess), thread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  return code;
}

}  // namespace

int RunListBench() {
  std::vector<ControlEntry> controls;
  int count = ReadControls(controls);
  if (count < MAX_CONTROLS) {
    std::printf("list --check: the crowded prefix holds %d controls, too few\n", count);
    return 1;
  }
  int loaded = 0;
  double floor = Median([&] {
    std::vector<ControlEntry> read;
    ReadControls(read);
    LibraryInfo info{};
    loaded = 0;
    for (const ControlEntry& control : read)
      if (LoadLibraryInfo(&control.clsid, info) == ERR_NONE) ++loaded;
    DropModel(info);
    ReleaseDroppedModels(nullptr);
  });

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring outputPath = std::wstring(temp) + L"ctrlscope-bench-list.json";
  DWORD exitCode = 0;
  double list = Median([&] { exitCode = RunCli(L"list --check --json", outputPath); });
  DeleteFileW(outputPath.c_str());
  std::printf("list --check: %.1f ms (exit code %lu), floor %.1f ms (%d controls, %d libraries loaded)\n", list * 1e3,
              exitCode, floor * 1e3, count, loaded);
  std::printf("list --check: %.3f\n", list / floor);
  return 0;
}
