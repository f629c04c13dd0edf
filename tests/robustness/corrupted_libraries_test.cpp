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

#include "common/utf8.h"
#include "present/library_tree.h"
#include "support/child_test.h"
#include "support/fixtures.h"
#include "support/library_window.h"
#include "support/platform_walk.h"
#include "support/scratch_class.h"
#include "support/shown_library.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"

namespace {

constexpr int kCases = 300;

// The libraries the corpus is made from, named, so that a fixture added for another test
// doesn't change the cases (a failed load of some cut libraries corrupts the platform's heap,
// which the next load finds, in the program's phase).
std::vector<std::wstring> FixtureLibraries() { return {L"functions.tlb", L"typetexts.tlb", L"variables.tlb"}; }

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

}  // namespace

// Runs in the child only: the cases from the parent's index on, one line per phase.
TEST(CorruptedLibraries, ChildRunsCases) {
  if (ChildArgument().empty()) GTEST_SKIP() << "runs as the child of ShowOrFailWithACode";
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
  RunCasesFromArgument(kCases, [&](int i) {
    std::string label;
    ASSERT_TRUE(WriteFile(path, CorruptedCase(i, originals, &label)));
    ReportPhase(i, "platform", label);
    WalkLibrary(path.c_str());
    ReportPhase(i, "program", label);
    // Whatever the program shows, it composes within its buffers: a write past one faults.
    int rc = LoadLibraryInfo(&control.Clsid(), info);
    EXPECT_LE(rc, 0) << "case " << i;
    if (rc == 0) {
      ShowWholeLibrary(info, window);
    } else {
      EmptyLibraryTree(window.dialog);
    }
    ReportPhase(i, "done", std::to_string(rc));
  });
  DropModel(info);
  ReleaseDroppedModels(nullptr);
  DeleteFileW(path.c_str());
}

TEST(CorruptedLibraries, ShowOrFailWithACode) {
  for (const std::wstring& file : FixtureLibraries())
    ASSERT_NE(GetFileAttributesW(FixturePath(file.c_str()).c_str()), INVALID_FILE_ATTRIBUTES) << WideToUtf8(file);
  CorpusRun run = RunCorpusInChildren("CorruptedLibraries.ChildRunsCases", kCases);
  EXPECT_EQ(run.failure, "");
  int platformCrashes = 0, platformHangs = 0;
  for (const CaseEnd& end : run.ends) {
    // Only the platform's own loader may end a child: its phase makes every platform call
    // that the program's makes, before the program does.
    EXPECT_EQ(end.phase, "platform") << DescribeEnd(end);
    if (end.phase != "platform") continue;
    std::printf("the platform's own loader %s on case %d\n", end.hung ? "hung" : "crashed", end.index);
    ++(end.hung ? platformHangs : platformCrashes);
  }
  std::printf("%d cases: the platform's own loader crashed on %d and hung on %d\n", kCases, platformCrashes,
              platformHangs);
  RecordProperty("platformCrashes", platformCrashes);
  RecordProperty("platformHangs", platformHangs);
}
