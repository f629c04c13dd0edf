// The sweeps' progress as a user at a console sees it: one line of standard error, rewritten in
// place while the sweep runs and cleared at its end, none with --quiet, the listing unchanged.
// The program runs on a real console (tests/support/console_run.h), whose screen is read back
// every few milliseconds while it runs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "driver/program.h"
#include "support/scratch_class.h"

namespace {

struct Sweep {
  const char* what;
  std::vector<std::wstring> arguments;
  std::wstring verb, noun;  // of its line: "checked 3 of 8 controls"
};

// Each change of what the screen shows while a program runs on it, and what it shows at the end.
struct Watched {
  ConsoleRun run;
  std::vector<ConsoleShows> seen;
};

Watched RunWatched(const ConsoleScreen& screen, bool outputToo, const std::vector<std::wstring>& arguments) {
  Watched watched;
  watched.run = RunOnConsole(screen, outputToo, BesideThisProgram(L"ctrlscope-cli.exe"), arguments, [&] {
    ConsoleShows now = screen.Shows();
    if (watched.seen.empty() || !(watched.seen.back() == now)) watched.seen.push_back(now);
  });
  return watched;
}

std::string Describe(const ConsoleShows& shows) {
  std::string text = "cursor " + std::to_string(shows.cursor.X) + "," + std::to_string(shows.cursor.Y) + ":";
  for (const std::wstring& row : shows.rows) text += " [" + WideToUtf8(row) + "]";
  return text;
}

std::string Describe(const std::vector<ConsoleShows>& seen) {
  std::string text = "what the console showed, each change:\n";
  for (const ConsoleShows& shows : seen) text += Describe(shows) + "\n";
  return text;
}

// Text the program wrote (UTF-8, CR LF) as a console of this size shows it, from the top.
ConsoleShows AsShown(const std::string& written, SHORT width, SHORT height) {
  ConsoleShows shows;
  for (const std::string& line : CrLfLines(written)) {
    std::wstring row = Utf8ToWide(line);
    EXPECT_LT(row.size(), static_cast<size_t>(width)) << "the test's console is too narrow for " << line;
    row.erase(row.find_last_not_of(L' ') + 1);
    shows.rows.push_back(row);
  }
  EXPECT_LT(shows.rows.size(), static_cast<size_t>(height)) << "the test's console is too short";
  shows.cursor = {0, static_cast<SHORT>(shows.rows.size())};
  while (!shows.rows.empty() && shows.rows.back().empty()) shows.rows.pop_back();
  return shows;
}

struct Counts {
  unsigned long done, total;
};

// The counts of the sweep's line when the screen shows it in place and nothing else: on the top
// row alone, cut where the console's width ends, with the cursor right after it.
std::optional<Counts> ProgressShown(const ConsoleShows& shows, const Sweep& sweep, SHORT width) {
  if (shows.rows.size() != 1 || shows.cursor.Y != 0) return std::nullopt;
  Counts counts{};
  if (std::swscanf(shows.rows[0].c_str(), (sweep.verb + L" %lu of %lu").c_str(), &counts.done, &counts.total) != 2)
    return std::nullopt;
  std::wstring line =
      sweep.verb + L" " + std::to_wstring(counts.done) + L" of " + std::to_wstring(counts.total) + L" " + sweep.noun;
  line.resize(std::min<size_t>(line.size(), width - 1));
  if (shows.cursor.X != static_cast<SHORT>(line.size())) return std::nullopt;
  line.erase(line.find_last_not_of(L' ') + 1);
  if (shows.rows[0] != line) return std::nullopt;
  return counts;
}

// Whether the screen shows the first part of what it shows at the end (a write in pieces).
bool OnTheWayTo(const ConsoleShows& shows, const ConsoleShows& end) {
  if (shows.rows.empty()) return shows.cursor.X == 0 && shows.cursor.Y == 0;
  if (shows.rows.size() > end.rows.size()) return false;
  for (size_t i = 0; i + 1 < shows.rows.size(); ++i)
    if (shows.rows[i] != end.rows[i]) return false;
  return end.rows[shows.rows.size() - 1].starts_with(shows.rows.back());
}

// Holds what a console showed while a sweep ran on it to its progress line (as ProgressShown
// has it, the counts rising to one total) and otherwise only the first part of what it shows at
// the end, which must be end: the line is cleared and the other output written from where it
// began. No progress comes after that output has begun. The number of lines seen.
size_t ExpectProgressInPlace(const std::vector<ConsoleShows>& seen, const Sweep& sweep, SHORT width,
                             const ConsoleShows& end) {
  SCOPED_TRACE(Describe(seen));
  size_t lines = 0;
  Counts last{0, 0};
  bool outputBegun = false;
  for (const ConsoleShows& shows : seen) {
    if (std::optional<Counts> counts = ProgressShown(shows, sweep, width)) {
      EXPECT_FALSE(outputBegun) << "progress after the other output began";
      EXPECT_GE(counts->done, last.done);
      EXPECT_LE(counts->done, counts->total);
      if (lines > 0) {
        EXPECT_EQ(counts->total, last.total);
      }
      last = *counts;
      ++lines;
      continue;
    }
    EXPECT_TRUE(OnTheWayTo(shows, end)) << "neither the line nor what the program writes besides: " << Describe(shows);
    outputBegun = outputBegun || !shows.rows.empty();
  }
  if (seen.empty()) {
    ADD_FAILURE() << "the screen was never read";
  } else {
    EXPECT_TRUE(seen.back() == end) << Describe(seen.back()) << " at the end, not " << Describe(end);
  }
  return lines;
}

// Controls and libraries whose reading crashes the worker, which is started again past them: the
// sweeps last long enough for their line to be seen.
class CrashingEntries {
 public:
  CrashingEntries() : library_(CorruptedLibrary(64)) {
    for (int i = 0; i < 3; ++i) {
      std::wstring name = L"Scratch Progress Crashing " + std::to_wstring(i);
      controls_[i].RegisterServer(library_);
      controls_[i].RegisterAsControl(name);
      libraries_[i].Register(L"1.0", name, sizeof(void*) == 8 ? L"win64" : L"win32", library_);
    }
  }
  ~CrashingEntries() { DeleteFileW(library_.c_str()); }

 private:
  std::wstring library_;
  ScratchClass controls_[3];
  ScratchTypeLib libraries_[3];
};

std::vector<std::wstring> With(std::vector<std::wstring> arguments, const wchar_t* more) {
  arguments.push_back(more);
  return arguments;
}

constexpr SHORT kWide = 300, kTall = 100;  // every line of the tests' outputs fits

// In one job, the worker's new start after each crash holds the line long enough to be seen.
const Sweep kCheckInOneJob = {"list --check", {L"list", L"--check", L"--jobs", L"1"}, L"checked", L"controls"};

}  // namespace

TEST(SweepProgress, OnAConsoleOneLineIsRewrittenInPlaceAndClearedAndQuietWritesNone) {
  CrashingEntries crashing;
  ScratchClass stalling;  // --probe waits its timeout for it
  stalling.RegisterServer(BesideThisProgram(L"test_server.dll"));
  stalling.SetValue(L"TestBehaviour", L"stall");
  stalling.RegisterAsControl(L"Scratch Progress Stalling");
  const Sweep sweeps[] = {
      kCheckInOneJob,
      {"list --probe", {L"list", L"--probe", L"--timeout", L"2"}, L"probed", L"controls"},
      {"libs --check", {L"libs", L"--check"}, L"checked", L"libraries"},
      {"find", {L"find", L"*o*"}, L"read", L"libraries"},
  };
  ConsoleScreen screen(kWide, kTall);
  ASSERT_EQ(screen.Failure(), "");
  for (const Sweep& sweep : sweeps) {
    SCOPED_TRACE(sweep.what);
    const ConsoleRun reference = Cli(sweep.arguments);  // standard output and standard error to files
    ASSERT_TRUE(reference.finished);
    const ConsoleShows end = AsShown(reference.err, kWide, kTall);

    Watched shown = RunWatched(screen, false, sweep.arguments);
    ASSERT_TRUE(shown.run.finished);
    EXPECT_EQ(shown.run.exitCode, reference.exitCode);
    EXPECT_EQ(shown.run.out, reference.out) << "the listing is the same with standard error a console";
    EXPECT_GT(ExpectProgressInPlace(shown.seen, sweep, kWide, end), 0u) << "the line was seen";

    // --quiet may say less on standard error (find counts the libraries it couldn't read).
    const ConsoleRun quietReference = Cli(With(sweep.arguments, L"--quiet"));
    Watched quiet = RunWatched(screen, false, With(sweep.arguments, L"--quiet"));
    ASSERT_TRUE(quiet.run.finished);
    EXPECT_EQ(quiet.run.exitCode, reference.exitCode);
    EXPECT_EQ(quiet.run.out, reference.out);
    EXPECT_EQ(ExpectProgressInPlace(quiet.seen, sweep, kWide, AsShown(quietReference.err, kWide, kTall)), 0u)
        << "--quiet shows no line";
  }
}

// A line that reaches a console's last column would wrap onto the next row, where "\r" can't
// reach it: each rewrite would leave a row behind. The line is cut to fit instead.
TEST(SweepProgress, ANarrowConsoleGetsTheLineCutToItsWidth) {
  CrashingEntries crashing;
  const Sweep sweep = kCheckInOneJob;
  const ConsoleRun reference = Cli(sweep.arguments);
  ASSERT_TRUE(reference.finished);
  ASSERT_EQ(reference.err, "");
  const std::vector<std::string> lines = CrLfLines(reference.out);
  ASSERT_FALSE(lines.empty());
  const unsigned long total = std::stoul(lines.back());  // "12 controls: ..."
  const std::wstring counts = L"checked " + std::to_wstring(total) + L" of " + std::to_wstring(total);
  const std::wstring line = counts + L" controls";
  // As wide as the line, which then ends in the last column; and narrower, the counts still shown.
  for (SHORT width : {static_cast<SHORT>(line.size()), static_cast<SHORT>(counts.size() + 2)}) {
    SCOPED_TRACE("a console " + std::to_string(width) + " columns wide");
    ConsoleScreen screen(width, kTall);
    ASSERT_EQ(screen.Failure(), "");
    Watched shown = RunWatched(screen, false, sweep.arguments);
    ASSERT_TRUE(shown.run.finished);
    EXPECT_EQ(shown.run.out, reference.out);
    EXPECT_GT(ExpectProgressInPlace(shown.seen, sweep, width, ConsoleShows{}), 0u) << "the line was seen";
  }
}

// At a prompt, standard output is the same console: the line is gone before the listing comes.
TEST(SweepProgress, TheListingOnTheSameConsoleComesAfterTheLineIsCleared) {
  CrashingEntries crashing;
  const Sweep sweep = kCheckInOneJob;
  const ConsoleRun reference = Cli(sweep.arguments);
  ASSERT_TRUE(reference.finished);
  ASSERT_EQ(reference.err, "");
  ConsoleScreen screen(kWide, kTall);
  ASSERT_EQ(screen.Failure(), "");
  Watched shown = RunWatched(screen, true, sweep.arguments);
  ASSERT_TRUE(shown.run.finished);
  EXPECT_EQ(shown.run.exitCode, reference.exitCode);
  EXPECT_GT(ExpectProgressInPlace(shown.seen, sweep, kWide, AsShown(reference.out, kWide, kTall)), 0u)
      << "the line was seen";
}
