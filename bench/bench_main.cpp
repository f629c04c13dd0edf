// Measures the program's own work against the platform's floor on the same inputs and prints
// one "name: ratio" line per figure, last of all.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/harvest_bench.h"
#include "bench/large_library.h"
#include "bench/list_bench.h"
#include "bench/timing.h"
#include "cli/commands/compat_command.h"
#include "cli/commands/dump_command.h"
#include "cli/commands/idl_command.h"
#include "cli/output/library_text.h"
#include "bench/model_bytes.h"
#include "common/arena.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "discovery/interface_probe.h"
#include "present/library_compat.h"
#include "present/library_tree.h"
#include "resources/resource_ids.h"
#include "support/library_window.h"
#include "support/platform_walk.h"
#include "typelib/full_reader.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"
#include "typelib/type_services.h"

namespace {

constexpr int kRegisteredInterfaces = 20000;

// A class whose in-process server is the given file, registered for the benchmark's run.
struct RegisteredClass {
  // A fresh GUID for each object, so the registration can't overwrite a class that is already
  // there.
  CLSID clsid{};
  std::string key;
  explicit RegisteredClass(const std::string& path) {
    CoCreateGuid(&clsid);
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    char narrow[64] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    key = std::string("CLSID\\") + narrow;
    RegKey server;
    // Creates the missing parent key, CLSID\{...}, along with InprocServer32.
    RegCreateKeyExA(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                    server.Put(), nullptr);
    // A REG_SZ size counts the terminating null, hence the + 1.
    RegSetValueExA(server.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
  }
  // Deletes the class's key with everything below it. It needs no COM, so it may run after
  // CoUninitialize, as it does when main returns.
  ~RegisteredClass() { RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()); }
};

// The length of -1 makes the conversion include the terminator; the result is cut at the first
// null.
std::string Narrow(const std::wstring& wide) {
  char text[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text, sizeof text, nullptr, nullptr);
  return text;
}

struct Line {
  std::string text;
  int parent;  // index into the lines, -1 for the root
};

// Walks in pre-order: the loop goes over siblings, the recursion over children. A line is pushed
// before its children are read, so a parent's index is always smaller than its child's, which
// InsertLines relies on. An item A with a child B, followed by a sibling C, gives A with parent
// -1, B with parent 0 and C with parent -1.
void ReadTree(HWND tree, HTREEITEM item, int parent, std::vector<Line>& lines) {
  for (; item; item = TreeView_GetNextSibling(tree, item)) {
    char text[600] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    lines.push_back({text, parent});
    ReadTree(tree, TreeView_GetChild(tree, item), static_cast<int>(lines.size() - 1), lines);
  }
}

// Inserting the same lines, with redraw off, is what any tree of this library costs.
void InsertLines(HWND tree, const std::vector<Line>& lines) {
  SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
  SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  // Handles by line index, so that a child can find the item made for its parent.
  std::vector<HTREEITEM> items(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    TVINSERTSTRUCTA insert{};
    // The parent stands earlier in the lines, so its handle is already filled in. Any other order
    // would pass a null parent.
    insert.hParent = lines[i].parent < 0 ? TVI_ROOT : items[lines[i].parent];
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(lines[i].text.c_str());
    items[i] = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
  }
  SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
  // RDW_UPDATENOW paints before the call returns, so the repaint is part of the measured time
  // rather than left to the message loop.
  RedrawWindow(tree, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Registers enough named interfaces under HKEY_CLASSES_ROOT\Interface to reach the target.
void RegisterInterfaces(int target) {
  // Written through the machine's classes, which HKEY_CLASSES_ROOT shows merged with the user's.
  RegKey root;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Interface", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                      nullptr, root.Put(), nullptr) != ERROR_SUCCESS)
    return;
  DWORD existing = 0;
  RegQueryInfoKeyA(root.Get(), nullptr, nullptr, nullptr, &existing, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  // The target counts subkeys, named or not, and those already present lower the number added.
  // With 19,990 present and a target of 20,000, i runs from 19,990 to 19,999 and ten keys are
  // made; a repeated run finds enough and adds none.
  for (int i = static_cast<int>(existing); i < target; ++i) {
    GUID iid;
    CoCreateGuid(&iid);
    wchar_t text[64] = {};
    StringFromGUID2(iid, text, 64);
    RegKey key;
    // The result is 0 on success, so a key that can't be created is passed over and the rest still
    // are.
    if (RegCreateKeyExA(root.Get(), Narrow(text).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Put(), nullptr))
      continue;
    std::string name = "IBenchInterface" + std::to_string(i);
    RegSetValueExA(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>(name.size() + 1));
  }
}

// The floor for BuildInterfaceList: it enumerates the same registry key, opens each subkey and
// reads its default value, but keeps nothing except a count.
long RawInterfaceWalk() {
  RegKey root;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Interface", 0, KEY_READ, root.Put()) != ERROR_SUCCESS) return 0;
  long named = 0;
  char name[260];
  for (DWORD i = 0; RegEnumKeyA(root.Get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    RegKey key;
    if (RegOpenKeyExA(root.Get(), name, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) continue;
    // Zeroed on each turn, so a key without a default value reads as unnamed instead of keeping
    // the previous key's name.
    char value[260] = {};
    DWORD size = sizeof value;
    RegQueryValueExA(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    if (value[0]) ++named;
  }
  return named;
}

// The process's committed memory (Wine reports no private bytes, but keeps this figure).
size_t CommittedBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (CoInitialize(nullptr) != S_OK) return 2;
  // In the crowded prefix: the console program's sweep of every control.
  if (argc > 1 && std::strcmp(argv[1], "--list") == 0) return RunListBench();
  if (argc > 2 && std::strcmp(argv[1], "--harvest-floor") == 0) return RunHarvestFloor(argv[2]);
  // The harvest figure alone.
  if (argc > 1 && std::strcmp(argv[1], "--harvest") == 0) return std::printf("harvest: %.3f\n", HarvestRatio()) < 0;
  InitCommonControls();
  std::vector<std::pair<std::string, double>> ratios;

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring largePath = std::wstring(temp) + L"ctrlscope-bench-large.tlb";
  std::wstring smallPath = std::wstring(temp) + L"ctrlscope-bench-small.tlb";
  std::wstring mediumPath = std::wstring(temp) + L"ctrlscope-bench-medium.tlb";
  double start = Now();
  LargeLibraryShape shape;
  LargeLibraryShape small{100, 10, 2, 20, 10, 10, 5, 20};
  LargeLibraryShape medium{200, 25, 3, 50, 50, 20, 20, 50};
  if (FAILED(WriteLargeLibrary(largePath, shape)) || FAILED(WriteLargeLibrary(smallPath, small)) ||
      FAILED(WriteLargeLibrary(mediumPath, medium))) {
    std::printf("could not write the benchmark's libraries\n");
    return 1;
  }
  std::printf("wrote the libraries in %.2f s\n", Now() - start);
  RegisteredClass largeClass(Narrow(largePath)), smallClass(Narrow(smallPath)), mediumClass(Narrow(mediumPath));

  // Load.
  LibraryInfo info{};
  double load = Median([&] {
    int rc = LoadLibraryInfo(&largeClass.clsid, info);
    if (rc < 0) std::printf("load failed: %d\n", rc);
  }, [] { ReleaseDroppedModels(nullptr); });
  double loadFloor = Median([&] { WalkLibrary(largePath.c_str()); });
  std::printf("load: %.1f ms, floor %.1f ms (%d type infos)\n", load * 1e3, loadFloor * 1e3, info.typeCount);
  ratios.push_back({"load", load / loadFloor});

  // The console program's show: from the start of the load to the last byte written to a file.
  const std::wstring shownPath = std::wstring(temp) + L"ctrlscope-bench-show.txt";
  for (bool json : {false, true}) {
    double show = Median([&] {
      KernelHandle file(NullIfInvalid(CreateFileW(shownPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
      Output out(file.Get());
      if (LoadLibraryInfo(&largeClass.clsid, info) < 0) return;
      if (json) WriteLibraryJson(info, WideToUtf8(largePath), out);
      else WriteLibraryText(info, false, out);
      out.Flush();
    }, [] { ReleaseDroppedModels(nullptr); });
    std::printf("%s: %.1f ms, floor %.1f ms\n", json ? "show --json" : "show", show * 1e3, loadFloor * 1e3);
    ratios.push_back({json ? "show --json" : "show", show / loadFloor});
  }
  DeleteFileW(shownPath.c_str());

  // The console program's idl: the full reader and the IDL writer, into a file.
  {
    IdlOptions options;
    options.target = largePath;
    options.output = std::wstring(temp) + L"ctrlscope-bench-idl.idl";
    double idl = Median([&] {
      if (RunIdl(options, StandardOutput(), StandardError()) != 0) std::printf("idl failed\n");
    });
    std::printf("idl: %.1f ms, floor %.1f ms\n", idl * 1e3, loadFloor * 1e3);
    ratios.push_back({"idl", idl / loadFloor});
    DeleteFileW(options.output.c_str());
  }

  // The console program's dump: the full reader and the JSON of its records, into a file.
  {
    DumpOptions options;
    options.target = largePath;
    options.output = std::wstring(temp) + L"ctrlscope-bench-dump.json";
    double dump = Median([&] {
      if (RunDump(options, StandardOutput(), StandardError()) != 0) std::printf("dump failed\n");
    });
    std::printf("dump: %.1f ms, floor %.1f ms\n", dump * 1e3, loadFloor * 1e3);
    ratios.push_back({"dump", dump / loadFloor});
    DeleteFileW(options.output.c_str());
  }

  // The console program's compat: the large library against a copy with scattered changes,
  // against the two full reads it needs. Then the comparison alone, of libraries of 3,200 and
  // of 12,800 types: lighter ones (5 methods of 2 parameters, 10 enum members, 5 properties),
  // since the platform's writer takes more than quadratic time to write four large libraries.
  {
    LargeLibraryShape light{2000, 5, 2, 500, 10, 200, 5, 500};
    LargeLibraryShape shapes[3][2] = {{shape, shape}, {light, light}, {light, light}};
    for (int k = 0; k < 3; ++k) {
      shapes[k][1].changes = 100;
      for (LargeLibraryShape& s : shapes[k]) {
        s.identity = 27 + k;
        if (k == 2) {
          s.interfaces *= 4;
          s.enums *= 4;
          s.dispinterfaces *= 4;
          s.coclasses *= 4;
        }
      }
    }
    std::wstring paths[3][2];
    for (int k = 0; k < 3; ++k)
      for (int side = 0; side < 2; ++side) {
        paths[k][side] = std::wstring(temp) + L"ctrlscope-bench-compat-" + std::to_wstring(k) + L"-" +
                         std::to_wstring(side) + L".tlb";
        if (FAILED(WriteLargeLibrary(paths[k][side], shapes[k][side])))
          std::printf("could not write the libraries for compat\n");
      }
    CompatOptions options;
    options.older = paths[0][0];
    options.newer = paths[0][1];
    const std::wstring comparedPath = std::wstring(temp) + L"ctrlscope-bench-compat.txt";
    double compat = Median([&] {
      KernelHandle file(
          NullIfInvalid(CreateFileW(comparedPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
      Output out(file.Get());
      if (RunCompat(options, out, StandardError()) != 3) std::printf("compat found no breaking change\n");
    });
    double reads = Median([&] {
      FullLibrary older, newer;
      static_cast<void>(ReadFullLibraryFile(paths[0][0].c_str(), older));
      static_cast<void>(ReadFullLibraryFile(paths[0][1].c_str(), newer));
    });
    std::printf("compat: %.1f ms, two full reads %.1f ms\n", compat * 1e3, reads * 1e3);
    ratios.push_back({"compat", compat / reads});
    DeleteFileW(comparedPath.c_str());

    double alone[3] = {};
    for (int k = 0; k < 3; ++k) {
      FullLibrary older, newer;
      if (ReadFullLibraryFile(paths[k][0].c_str(), older).Failed() ||
          ReadFullLibraryFile(paths[k][1].c_str(), newer).Failed())
        std::printf("compat's libraries could not be read\n");
      size_t found = 0;
      // Ten comparisons a run: one takes a few milliseconds.
      alone[k] = Median([&] {
                   for (int repeat = 0; repeat < 10; ++repeat) found = CompatibilityDifferences(older, newer).size();
                 }) /
                 10;
      std::printf("compare alone: %zu types, %.2f ms, %zu differences\n", older.types.size(), alone[k] * 1e3, found);
      for (const std::wstring& path : paths[k]) DeleteFileW(path.c_str());
    }
    ratios.push_back({"compat x4 types", alone[2] / alone[1]});
  }

  // Model bytes.
  ModelBytes bytes = CountModelBytes(info);
  std::printf("model: %zu bytes held for %zu bytes of records and texts\n", info.arena->BytesReserved(),
              bytes.records + bytes.texts);
  ratios.push_back({"model", static_cast<double>(info.arena->BytesReserved()) / (bytes.records + bytes.texts)});

  // Tree.
  {
    LibraryWindow window(true);
    FillLibraryTree(window.dialog, info);
    std::vector<Line> lines;
    ReadTree(window.tree, TreeView_GetRoot(window.tree), -1, lines);
    double tree = Median([&] { FillLibraryTree(window.dialog, info); }, [&] { PumpPending(); });
    double treeFloor = Median([&] { InsertLines(window.tree, lines); }, [&] { PumpPending(); });
    std::printf("tree: %.1f ms, floor %.1f ms (%zu lines)\n", tree * 1e3, treeFloor * 1e3, lines.size());
    ratios.push_back({"tree", tree / treeFloor});
    SendMessageA(window.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  }

  // Start-up: the registry's interface list.
  start = Now();
  RegisterInterfaces(kRegisteredInterfaces);
  std::printf("registered interfaces in %.2f s\n", Now() - start);
  long named = 0;
  double startup = Median([&] {
    for (InterfaceEntry* e = BuildInterfaceList(); e && e->next; e = e->next) ++named;
  });
  double startupFloor = Median([&] { RawInterfaceWalk(); });
  std::printf("start-up: %.1f ms, floor %.1f ms (%ld named interfaces per run)\n", startup * 1e3,
              startupFloor * 1e3, named / kRuns);
  ratios.push_back({"start-up", startup / startupFloor});

  // Memory over a thousand alternating loads.
  size_t afterFirst = 0;
  for (int i = 0; i < 1000; ++i) {
    if (LoadLibraryInfo(i % 2 ? &mediumClass.clsid : &smallClass.clsid, info) < 0) std::printf("a load failed\n");
    ReleaseDroppedModels(nullptr);
    if (i == 1) afterFirst = CommittedBytes();
  }
  size_t afterThousand = CommittedBytes();
  std::printf("memory: %zu bytes after the first loads, %zu after a thousand\n", afterFirst, afterThousand);
  ratios.push_back({"memory", static_cast<double>(afterThousand) / afterFirst});

  // doctor by CLSID here, for the crowded run to compare with (it walks no catalogue).
  const double doctor = DoctorSeconds();
  std::printf("doctor in this prefix: %.1f ms\n", doctor * 1e3);
  if (FILE* kept = _wfopen(DoctorPlainFile().c_str(), L"w")) {
    std::fprintf(kept, "%.9f\n", doctor);
    std::fclose(kept);
  }

  ratios.push_back({"harvest", HarvestRatio()});

  for (auto& [name, ratio] : ratios) std::printf("%s: %.3f\n", name.c_str(), ratio);
  DeleteFileW(largePath.c_str());
  DeleteFileW(smallPath.c_str());
  DeleteFileW(mediumPath.c_str());
  CoUninitialize();
  return 0;
}
