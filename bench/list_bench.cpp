#include "bench/list_bench.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "cli/commands/list_command.h"
#include "cli/output/output.h"
#include "cli/workers/worker.h"
#include "cli/workers/worker_sweep.h"
#include "common/com_ptr.h"
#include "common/command_line.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "discovery/control_catalogue.h"
#include "discovery/library_files.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"
#include "typelib/type_services.h"

namespace {

std::wstring BesideThisProgram(const wchar_t* file) {
  const std::wstring self = ThisProgram();
  return self.substr(0, self.find_last_of(L"\\/") + 1) + file;
}

// Runs the console program with its output going to a file, and waits for it to end.
DWORD RunCli(const std::vector<std::wstring>& arguments, const std::wstring& outputPath) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  KernelHandle out(NullIfInvalid(
      CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr)));
  KernelHandle process = StartProcess(BesideThisProgram(L"ctrlscope-cli.exe"), arguments, out.Get(), out.Get());
  if (!process) return 255;
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.Get(), &code);
  return code;
}

// What any listing of the controls must read: every class key's categories, then for each
// control its name, server, threading model, ProgID, compatibility flags and safety categories,
// and the first bytes of its server file.
int RawControlWalk() {
  RegKey root;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, root.Put()) != ERROR_SUCCESS) return 0;
  int controls = 0;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(root.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring key = name;
    RegKey category;
    if (RegOpenKeyExW(root.Get(), (key + L"\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}").c_str(), 0,
                      KEY_READ, category.Put()) != ERROR_SUCCESS)
      continue;
    ++controls;
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    RegGetValueW(root.Get(), key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size);
    size = sizeof value;
    value[0] = L'\0';
    RegGetValueW(root.Get(), (key + L"\\InprocServer32").c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                 nullptr, value, &size);
    wchar_t other[MAX_PATH] = {};
    size = sizeof other;
    RegGetValueW(root.Get(), (key + L"\\InprocServer32").c_str(), L"ThreadingModel", RRF_RT_REG_SZ, nullptr, other, &size);
    size = sizeof other;
    RegGetValueW(root.Get(), (key + L"\\ProgID").c_str(), nullptr, RRF_RT_REG_SZ, nullptr, other, &size);
    DWORD flags = 0;
    size = sizeof flags;
    RegGetValueW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\" + key).c_str(),
                 L"Compatibility Flags", RRF_RT_REG_DWORD, nullptr, &flags, &size);
    for (const wchar_t* safety : {L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}", L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}"}) {
      RegKey marked;
      RegOpenKeyExW(root.Get(), (key + L"\\Implemented Categories\\" + safety).c_str(), 0, KEY_READ, marked.Put());
    }
    KernelHandle file(NullIfInvalid(CreateFileW(value, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)));
    if (!file) continue;
    char header[512];
    DWORD read = 0;
    ReadFile(file.Get(), header, sizeof header, &read, nullptr);
  }
  return controls;
}

// What find must ask of the platform for one file: the library loaded without registering it,
// its name, and the names of its types, their functions with their parameters, and their
// variables. Returns whether the file held a library.
bool RawNameWalk(const std::wstring& path) {
  ComPtr<ITypeLib> library;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put())) || !library) return false;
  LibAttrPtr libraryAttr;
  static_cast<void>(libraryAttr.Fetch(library.Get()));
  Bstr name;
  library->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr);
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info;
    TypeAttrPtr attr;
    if (FAILED(library->GetTypeInfo(i, info.Put())) || !info || FAILED(attr.Fetch(info.Get()))) continue;
    Bstr typeName;
    info->GetDocumentation(MEMBERID_NIL, typeName.Put(), nullptr, nullptr, nullptr);
    for (UINT f = 0; f < attr->cFuncs; ++f) {
      FuncDescPtr func;
      if (FAILED(func.Fetch(info.Get(), f))) continue;
      BSTR names[64] = {};
      UINT got = 0;
      if (SUCCEEDED(info->GetNames(func->memid, names, 64, &got)))
        for (UINT p = 0; p < got; ++p) SysFreeString(names[p]);
    }
    for (UINT v = 0; v < attr->cVars; ++v) {
      VarDescPtr var;
      Bstr varName;
      if (SUCCEEDED(var.Fetch(info.Get(), v))) info->GetDocumentation(var->memid, varName.Put(), nullptr, nullptr, nullptr);
    }
  }
  return true;
}

// find with --jobs 1 over every file it reads, against loading and walking the same files back
// to back in this process; the ratio.
double FindRatio(const std::wstring& outputPath) {
  // The floor loads in this process: it leaves out the files that find's workers couldn't read
  // (a server that crashes the loader would end the benchmark).
  RunCli({L"find", L"*item*", L"--json"}, outputPath);
  std::vector<std::string> unread;
  if (FILE* kept = _wfopen(outputPath.c_str(), L"rb")) {
    const nlohmann::json found = nlohmann::json::parse(kept, nullptr, false);
    std::fclose(kept);
    if (found.is_object() && found.contains("unread"))
      for (const auto& file : found["unread"]) unread.push_back(file.value("file", ""));
  }
  std::vector<LibraryFile> files;
  for (LibraryFile& file : ReadLibraryFiles(OwnView()))
    if (std::find(unread.begin(), unread.end(), WideToUtf8(file.path)) == unread.end()) files.push_back(std::move(file));
  int loaded = 0;
  double floor = Median([&] {
    loaded = 0;
    for (const LibraryFile& file : files)
      if (RawNameWalk(file.path)) ++loaded;
  });
  DWORD exitCode = 0;
  double find = Median([&] { exitCode = RunCli({L"find", L"*item*", L"--jobs", L"1"}, outputPath); });
  DeleteFileW(outputPath.c_str());
  std::printf("find *item* --jobs 1: %.1f ms (exit code %lu), floor %.1f ms (%zu files, %d libraries loaded, %zu unread left out)\n",
              find * 1e3, exitCode, floor * 1e3, files.size(), loaded, unread.size());
  return find / floor;
}

// The platform's script control: of the prefix's controls, the one whose server needs the most
// DLLs, with a type library and ProgIDs of its own.
constexpr wchar_t kDoctorTarget[] = L"{0E59F1D5-1FBE-11D0-8FF2-00A0D10038BC}";

}  // namespace

std::wstring DoctorPlainFile() { return BesideThisProgram(L"ctrlscope-bench-doctor-plain.txt"); }

double DoctorSeconds() {
  const std::wstring outputPath = BesideThisProgram(L"ctrlscope-bench-doctor.json");
  double seconds = Median([&] { RunCli({L"doctor", kDoctorTarget, L"--json"}, outputPath); });
  DeleteFileW(outputPath.c_str());
  return seconds;
}

int RunDoctorBench() {
  const std::wstring outputPath = BesideThisProgram(L"ctrlscope-bench-doctor.json");
  const double doctor = DoctorSeconds();
  // The floor: the same process and worker starts, the same libraries loaded, no checks: the
  // program started, and its library worker once for each view's server file.
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring files[] = {std::wstring(windows) + L"\\SysWOW64\\msscript.ocx",
                                std::wstring(windows) + L"\\System32\\msscript.ocx"};
  double floor = Median([&] {
    RunCli({L"--version"}, outputPath);
    for (const std::wstring& file : files) RunCli({L"worker", L"typelib", file, kDoctorTarget}, outputPath);
  });
  DeleteFileW(outputPath.c_str());
  std::printf("doctor %ls: %.1f ms, floor %.1f ms\n", kDoctorTarget, doctor * 1e3, floor * 1e3);
  double plain = 0;
  if (FILE* kept = _wfopen(DoctorPlainFile().c_str(), L"r")) {
    if (std::fscanf(kept, "%lf", &plain) != 1) plain = 0;
    std::fclose(kept);
  }
  std::printf("doctor: %.3f\n", doctor / floor);
  if (plain > 0) std::printf("doctor crowded/plain: %.3f\n", doctor / plain);
  return 0;
}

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
  double list = Median([&] { exitCode = RunCli({L"list", L"--check", L"--json"}, outputPath); });
  double oneJob = Median([&] { RunCli({L"list", L"--check", L"--json", L"--jobs", L"1"}, outputPath); });
  double withoutSteps =
      Median([&] { RunCli({L"list", L"--check", L"--json", L"--bench-without-static-steps"}, outputPath); });
  DeleteFileW(outputPath.c_str());
  std::printf("list --check: %.1f ms (exit code %lu), floor %.1f ms (%d controls, %d libraries loaded)\n", list * 1e3,
              exitCode, floor * 1e3, count, loaded);
  // list without --check, in this process: the catalogue, the registry and the files' headers,
  // to the last byte of its JSON.
  int walked = 0;
  double rawWalk = Median([&] { walked = RawControlWalk(); });
  double listed = Median([&] {
    KernelHandle file(NullIfInvalid(CreateFileW(outputPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
    Output out(file.Get());
    ListOptions options;
    options.json = true;
    RunList(options, out, out);
  });
  DeleteFileW(outputPath.c_str());
  std::printf("list: %.1f ms, floor %.1f ms (a raw walk that found %d controls)\n", listed * 1e3, rawWalk * 1e3, walked);
  std::printf("list --check without the static steps: %.1f ms\n", withoutSteps * 1e3);
  std::printf("list --check --jobs 1: %.1f ms, with the default %u jobs %.1f ms\n", oneJob * 1e3, DefaultJobs(),
              list * 1e3);
  const double findRatio = FindRatio(outputPath);
  std::printf("list --check: %.3f\n", list / floor);
  std::printf("list --check steps: %.3f\n", list / withoutSteps);
  std::printf("list: %.3f\n", listed / rawWalk);
  std::printf("list --check jobs speed-up: %.3f\n", oneJob / list);
  std::printf("find --jobs 1: %.3f\n", findRatio);
  return RunDoctorBench();
}
