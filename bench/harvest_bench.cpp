#include "bench/harvest_bench.h"

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "common/command_line.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "cli/workers/worker.h"
#include "registration/harvest_capture.h"
#include "registration/scratch_tree.h"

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

// The platform's part alone: the scratch tree, the four roots redirected, the server loaded and
// registered, the roots restored, the keys read back and the scratch tree deleted.
int RunHarvestFloor(const char* path) {
  const std::wstring scratch = NewScratchName();
  RegKey subkeys[4];
  if (MakeScratchTree(scratch, subkeys) != ERROR_SUCCESS) return 1;
  OleInitialize(nullptr);
  const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS};
  for (size_t i = 0; i < 4; ++i) RegOverridePredefKey(roots[i], subkeys[i].Get());
  HRESULT result = E_FAIL;
  if (HMODULE server = LoadLibraryExW(Utf8ToWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
    if (auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(server, "DllRegisterServer"))))
      result = entry();
  for (HKEY root : roots) RegOverridePredefKey(root, nullptr);
  const size_t keys = ReadScratchTree(scratch).size();
  RemoveScratchKey(scratch);
  OleUninitialize();
  return SUCCEEDED(result) && keys > 0 ? 0 : 1;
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
