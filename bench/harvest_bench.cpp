#include "bench/harvest_bench.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "common/command_line.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "cli/worker.h"
#include "registration/harvest_capture.h"

namespace {

std::wstring BesideThisProgram(const wchar_t* file) {
  const std::wstring self = ThisProgram();
  return self.substr(0, self.find_last_of(L"\\/") + 1) + file;
}

DWORD Run(const std::wstring& exe, const std::vector<std::wstring>& arguments, const std::wstring& outputPath) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  KernelHandle out(NullIfInvalid(
      CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr)));
  KernelHandle process = StartProcess(exe, arguments, out.Get(), out.Get());
  if (!process) return 255;
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.Get(), &code);
  return code;
}

}  // namespace

int RunHarvestFloor(const char* path) {
  const CaptureOutcome outcome = CaptureRegistration(Utf8ToWide(path), NewScratchName());
  return outcome.problem == HarvestProblem::None && outcome.registration.complete ? 0 : 1;
}

double HarvestRatio() {
  const std::wstring cli = BesideThisProgram(L"ctrlscope-cli.exe");
  const std::wstring bench = BesideThisProgram(L"ctrlscope_bench.exe");
  const std::wstring server = BesideThisProgram(L"demo_controls\\demo_gallery.dll");
  const std::wstring outputPath = BesideThisProgram(L"ctrlscope-bench-harvest.txt");
  DWORD harvestCode = 0, floorCode = 0;
  const double harvest = Median([&] { harvestCode = Run(cli, {L"harvest", server, L"--json"}, outputPath); });
  const double floor = Median([&] {
    Run(cli, {L"--version"}, outputPath);
    floorCode = Run(bench, {L"--harvest-floor", server}, outputPath);
  });
  DeleteFileW(outputPath.c_str());
  std::printf("harvest demo_gallery.dll --json: %.1f ms (exit code %lu), floor %.1f ms (exit code %lu)\n",
              harvest * 1e3, harvestCode, floor * 1e3, floorCode);
  return harvest / floor;
}
