// Damaged libraries through show and idl: whatever the damage does to the platform's reader (a
// failure, a crash, a broken heap), each run ends within its bound, either with exit 0 and
// output, or with exit 1 and one line on standard error, and idl --output writes its file only
// when it succeeds.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/workers/crash_report.h"
#include "driver/program.h"
#include "support/fixtures.h"

namespace {

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Damaged {
  std::string label;
  std::string bytes;
};

// The library cut at many offsets (the header, the tables after it, evenly through the rest),
// and copies with a few bytes set to values of a generator with a fixed seed.
void AddDamagedCopies(const std::string& name, const std::string& library, int flippedCopies,
                      std::vector<Damaged>& corpus) {
  std::vector<size_t> cuts = {0, 1, 2, 3, 4, 8, 16, 24, 32, 48, 64, 96, 128};
  for (size_t k = 1; k < 24; ++k) cuts.push_back(library.size() * k / 24);
  for (size_t cut : cuts)
    if (cut < library.size()) corpus.push_back({name + " cut at " + std::to_string(cut), library.substr(0, cut)});
  std::mt19937 random(22);
  for (int copy = 0; copy < flippedCopies; ++copy) {
    std::string bytes = library;
    std::string label = name + " with bytes set at";
    for (int i = 1 + random() % 4; i > 0; --i) {
      size_t at = random() % bytes.size();
      bytes[at] = static_cast<char>(random() & 0xFF);
      label += " " + std::to_string(at);
    }
    corpus.push_back({label, std::move(bytes)});
  }
}

struct RunOutcome {
  std::string what;  // the run, for the failure's message
  ConsoleRun run;
  bool outputFileExists = false;
  uintmax_t outputFileSize = 0;
};

}  // namespace

// The crash report of a process whose heap is out of use when it crashes: the line is written
// from what was prepared beforehand and the process ends with the documented code.
TEST(DamagedLibraries, TheCrashLineNeedsNoHeap) {
  struct Case {
    const wchar_t* heap;
    const char* where;  // the module that crashed
  } cases[] = {
      {L"broken", "ntdll.dll"},  // the crash is the heap's own
      {L"locked", "broken_heap_crash.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.heap));
    ConsoleRun run = RunConsole(BesideThisProgram(L"broken_heap_crash.exe"), {c.heap}, 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, kCrashExitCode) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ctrlscope-cli: crashed while reading a library that broke the heap: exception 0xC0000005 in " +
                           std::string(c.where) + "\r\n");
  }
}

TEST(DamagedLibraries, EveryRunEndsWithOutputOrAReason) {
  std::vector<Damaged> corpus;
  const std::wstring gallery = BesideThisProgram(L"tests\\demo_controls\\generated\\demo_gallery.tlb");
  const std::string galleryBytes = ReadBytes(gallery), functionsBytes = ReadBytes(Fixture(L"functions.tlb"));
  ASSERT_GT(galleryBytes.size(), 4096u);
  ASSERT_GT(functionsBytes.size(), 1024u);
  AddDamagedCopies("demo_gallery.tlb", galleryBytes, 40, corpus);
  AddDamagedCopies("functions.tlb", functionsBytes, 12, corpus);
  // A copy (the 282nd of the generator's) that made the 64-bit platform reader break the process
  // heap and crash in it, when the library was written.
  std::string heapBreaker = galleryBytes;
  heapBreaker[1675] = 49;
  heapBreaker[5818] = static_cast<char>(191);
  corpus.push_back({"demo_gallery.tlb with bytes set at 1675 5818", heapBreaker});

  const std::wstring folder = TempFilePath(L"damaged", L"");
  std::filesystem::create_directories(std::filesystem::path(folder));
  std::vector<std::wstring> files;
  for (size_t i = 0; i < corpus.size(); ++i) {
    files.push_back(folder + L"\\" + std::to_wstring(i) + L".tlb");
    std::ofstream(std::filesystem::path(files.back()), std::ios::binary) << corpus[i].bytes;
  }

  // Each library through show, idl and idl --output, several runs at a time.
  const size_t runCount = corpus.size() * 3;
  std::vector<RunOutcome> outcomes(runCount);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < runCount;) {
      const size_t library = i / 3, kind = i % 3;
      const std::wstring output = files[library] + L".idl";
      std::vector<std::wstring> arguments = {kind == 0 ? L"show" : L"idl", files[library]};
      if (kind == 2) arguments.insert(arguments.end(), {L"--output", output});
      RunOutcome& outcome = outcomes[i];
      outcome.what = std::string(kind == 0 ? "show " : kind == 1 ? "idl " : "idl --output ") + corpus[library].label;
      outcome.run = Cli(arguments, 60000);
      std::error_code error;
      outcome.outputFileExists = kind == 2 && std::filesystem::exists(std::filesystem::path(output), error);
      if (outcome.outputFileExists) outcome.outputFileSize = std::filesystem::file_size(std::filesystem::path(output), error);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();

  size_t succeeded = 0, refused = 0, crashed = 0;
  for (const RunOutcome& outcome : outcomes) {
    SCOPED_TRACE(outcome.what);
    const ConsoleRun& run = outcome.run;
    ASSERT_TRUE(run.finished) << "it ended within its bound";
    const bool toFile = outcome.what.rfind("idl --output", 0) == 0;
    if (run.exitCode == 0) {
      ++succeeded;
      EXPECT_EQ(run.err, "");
      if (toFile) {
        EXPECT_TRUE(outcome.outputFileExists && outcome.outputFileSize > 0) << "an idl that succeeded wrote its file";
        EXPECT_EQ(run.out, "");
      } else {
        EXPECT_NE(run.out, "");
      }
      continue;
    }
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(outcome.outputFileExists) << "a failed idl --output leaves no file";
    const std::vector<std::string> lines = CrLfLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("ctrlscope-cli: ", 0), 0u) << run.err;
    (lines[0].find(": crashed while ") != std::string::npos ? crashed : refused)++;
  }
  std::printf("%zu damaged libraries, %zu runs: %zu ended with exit 0 and output, %zu with exit 1 and a reason, %zu with "
              "exit 1 and a crash line\n",
              corpus.size(), runCount, succeeded, refused, crashed);
  std::filesystem::remove_all(std::filesystem::path(folder));
}
