// Corrupted copies of the fixture libraries: each one either shows its library or fails with an
// error code. The cases run in a child process, so that a crash ends only the child; a crash in
// the platform's own walk of a case is recorded as the platform's, one in the program fails.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "present/library_tree.h"
#include "present/reports.h"
#include "support/fixtures.h"
#include "support/library_window.h"
#include "support/platform_walk.h"
#include "support/scratch_class.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"

namespace {

constexpr int kCases = 300;

std::vector<std::wstring> FixtureLibraries() {
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(FixturePath(L"*.tlb").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do files.push_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFile(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  DWORD size = GetFileSize(file, nullptr), read = 0;
  bytes.resize(size);
  if (!::ReadFile(file, bytes.data(), size, &read, nullptr)) read = 0;
  bytes.resize(read);
  CloseHandle(file);
  return bytes;
}

bool WriteFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(file);
  return ok;
}

// A small generator of its own, so that every run and both architectures see the same cases.
struct Random {
  uint32_t state;
  explicit Random(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Case i: a fixture library cut short, with bytes flipped, or with 32-bit fields (counts and
// offsets, which the format keeps in its header and tables) pointing past the end.
std::string CorruptedCase(int i, const std::vector<std::string>& originals, std::string* label) {
  const std::string& original = originals[i % originals.size()];
  std::string bytes = original;
  Random random(static_cast<uint32_t>(i) + 1);
  char text[96];
  switch (i % 3) {
    case 0: {
      size_t length = random.Below(static_cast<uint32_t>(bytes.size()));
      bytes.resize(length);
      std::snprintf(text, sizeof text, "cut to %zu bytes", length);
      break;
    }
    case 1: {
      int flips = 1 + static_cast<int>(random.Below(16));
      for (int f = 0; f < flips; ++f) bytes[random.Below(static_cast<uint32_t>(bytes.size()))] ^= static_cast<char>(1 + random.Below(255));
      std::snprintf(text, sizeof text, "%d bytes flipped", flips);
      break;
    }
    default: {
      static const uint32_t values[] = {0x7fffffffu, 0xffffffffu, 0x80000000u, 0x0000ffffu, 0x00010000u};
      int fields = 1 + static_cast<int>(random.Below(4));
      // Most of what the loader trusts lies in the first kilobyte: header, type info table, segment directory.
      uint32_t span = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 1024)) / 4;
      for (int f = 0; f < fields && span; ++f) {
        uint32_t at = random.Below(span) * 4;
        uint32_t value = random.Below(2) ? values[random.Below(5)] : static_cast<uint32_t>(bytes.size()) + random.Below(4096);
        std::memcpy(&bytes[at], &value, 4);
      }
      std::snprintf(text, sizeof text, "%d fields past the end", fields);
      break;
    }
  }
  *label = text;
  return bytes;
}

// Every report of every record of the model, each checked to fit its buffer.
void ShowEveryReport(const LibraryInfo& info, HWND pane) {
  auto check = [](const char* text) { EXPECT_LT(strlen(text), REPORT_SIZE); };
  check(LibraryReport(info));
  auto functions = [&](const FunctionEntry* f) {
    for (; f; f = f->next) {
      check(FunctionReport(*f));
      ShowRecordReport(pane, f);
    }
  };
  auto dispatches = [&](const DispatchInfo* d) {
    for (; d; d = d->next) {
      check(DispatchReport(*d));
      functions(d->functions);
      for (const PropertyEntry* p = d->properties; p; p = p->next) check(PropertyReport(*p));
      if (d->dualInterface) functions(d->dualInterface->functions);
    }
  };
  for (const TypeEntry* t = info.types; t; t = t->next) {
    if (t->enumInfo) check(EnumReport(*t->enumInfo));
    if (t->moduleInfo) check(ModuleReport(*t->moduleInfo));
    if (t->aliasInfo) check(AliasReport(*t->aliasInfo));
    if (t->interfaceInfo) {
      check(InterfaceReport(*t->interfaceInfo));
      functions(t->interfaceInfo->functions);
    }
    dispatches(t->dispatchInfo);
    if (t->coclassInfo) {
      check(CoClassReport(*t->coclassInfo));
      if (t->coclassInfo->interfaceInfo) functions(t->coclassInfo->interfaceInfo->functions);
      dispatches(t->coclassInfo->dispatches);
    }
  }
}

std::string Env(const char* name) {
  char value[64] = {};
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n && n < sizeof value ? value : "";
}

struct ChildRun {
  std::string output;
  DWORD exitCode = 0;
  bool hung = false;
};

constexpr DWORD kHung = 0xdead0001;

ChildRun RunChild(int from) {
  ChildRun run;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableA("CTRLSCOPE_CORRUPT_FROM", std::to_string(from).c_str());
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inherit, 0);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring command = std::wstring(L"\"") + self + L"\" --gtest_filter=CorruptedLibraries.ChildRunsCases";
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableA("CTRLSCOPE_CORRUPT_FROM", nullptr);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    run.exitCode = 0xdead;
    return run;
  }
  // A case that makes no progress for this long has hung; the child is ended. (A case takes
  // milliseconds; the bound is for a shared machine that starts programs slowly.)
  const DWORD stallMs = 30000;
  DWORD lastOutput = GetTickCount();
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // the child is gone
    if (available) {
      char chunk[4096];
      DWORD got = 0;
      if (!::ReadFile(readEnd, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) || !got) break;
      run.output.append(chunk, got);
      lastOutput = GetTickCount();
    } else if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
      continue;  // drain what it wrote before it ended
    } else if (GetTickCount() - lastOutput > stallMs) {
      TerminateProcess(process.hProcess, kHung);
      run.hung = true;
      break;
    }
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(readEnd);
  return run;
}

// The last "case N phase" line of a child's output.
bool LastPhase(const std::string& output, int* index, std::string* phase) {
  size_t at = output.rfind("\ncase ");
  if (at == std::string::npos) return false;
  char word[32] = {};
  if (std::sscanf(output.c_str() + at + 1, "case %d %31s", index, word) != 2) return false;
  *phase = word;
  return true;
}

}  // namespace

// Runs in the child only: the cases from CTRLSCOPE_CORRUPT_FROM on, one line per phase.
TEST(CorruptedLibraries, ChildRunsCases) {
  std::string from = Env("CTRLSCOPE_CORRUPT_FROM");
  if (from.empty()) GTEST_SKIP() << "runs as the child of ShowOrFailWithACode";
  std::vector<std::string> originals;
  for (const std::wstring& file : FixtureLibraries()) originals.push_back(ReadFile(FixturePath(file.c_str())));
  ASSERT_FALSE(originals.empty());
  std::wstring path = TempFilePath(L"corrupted", L".tlb");
  ScratchClass control;
  char narrowPath[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrowPath, sizeof narrowPath, nullptr, nullptr);
  control.RegisterServer(narrowPath);
  LibraryWindow window;
  LibraryInfo info{};
  for (int i = std::stoi(from); i < kCases; ++i) {
    std::string label;
    ASSERT_TRUE(WriteFile(path, CorruptedCase(i, originals, &label)));
    std::printf("\ncase %d platform %s\n", i, label.c_str());
    fflush(stdout);
    WalkLibrary(path.c_str());
    std::printf("\ncase %d program\n", i);
    fflush(stdout);
    int rc = LoadLibraryInfo(&control.Clsid(), info);
    EXPECT_LE(rc, 0) << "case " << i;
    if (rc == 0) {
      FillLibraryTree(window.dialog, info);
      ShowEveryReport(info, window.lowerPane);
    } else {
      EmptyLibraryTree(window.dialog);
    }
    std::printf("\ncase %d done %d\n", i, rc);
    fflush(stdout);
  }
  DropModel(info);
  ReleaseDroppedModels(nullptr);
  DeleteFileW(path.c_str());
}

TEST(CorruptedLibraries, ShowOrFailWithACode) {
  ASSERT_GE(FixtureLibraries().size(), 1u);
  std::vector<int> platformCrashes, platformHangs;
  int silentStarts = 0;
  int from = 0;
  while (from < kCases) {
    ChildRun run = RunChild(from);
    int index = -1;
    std::string phase;
    if (run.exitCode == 0 && LastPhase(run.output, &index, &phase) && index == kCases - 1 && phase == "done") break;
    if (!LastPhase(run.output, &index, &phase)) {
      // The child ended before its first case: it is started again, a few times at most.
      ASSERT_LT(++silentStarts, 3) << "the child ran no case (exit code " << run.exitCode << "):\n" << run.output;
      continue;
    }
    silentStarts = 0;
    ASSERT_EQ(phase, "platform") << "case " << index << (run.hung ? " hung" : " ended the child")
                                 << " in the program's own code (exit code " << run.exitCode << "):\n"
                                 << run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0);
    (run.hung ? platformHangs : platformCrashes).push_back(index);
    from = index + 1;
  }
  for (int index : platformCrashes) std::printf("the platform's own loader crashed on case %d\n", index);
  for (int index : platformHangs) std::printf("the platform's own loader hung on case %d\n", index);
  std::printf("%d cases: the platform's own loader crashed on %zu and hung on %zu\n", kCases,
              platformCrashes.size(), platformHangs.size());
  RecordProperty("platformCrashes", static_cast<int>(platformCrashes.size()));
  RecordProperty("platformHangs", static_cast<int>(platformHangs.size()));
}
