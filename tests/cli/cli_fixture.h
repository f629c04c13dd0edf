#pragma once
// What the console program's tests share: the program beside them, run as a script runs it.
#include <windows.h>

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

#include "support/console_run.h"

// Runs ctrlscope-cli with the arguments; whileRunning as RunConsole has it.
ConsoleRun Cli(const std::vector<std::wstring>& arguments, DWORD boundMs = 120000,
               const std::function<void(DWORD processId)>& whileRunning = {});

// A file of the fixtures folder beside the tests.
std::wstring Fixture(const wchar_t* file);

// A copy of a fixture library with one 32-bit field of its header set to point far past the
// end (a temporary file, removed by the caller). At offset 64 the platform's loader crashes on
// it; at offset 252 it asks for ever more memory.
std::wstring CorruptedLibrary(size_t offset);

// A temporary text file that holds no library (removed by the caller).
std::wstring FileWithoutLibrary();

// Holds a run to what a failure must be: it finished with the exit code, wrote nothing to
// standard output, and said each of the parts on standard error.
void ExpectFailure(const ConsoleRun& run, DWORD exitCode, const std::vector<std::string>& said);

// A run of ctrlscope-cli that must fail: what it is, its arguments, its exit code and a part of
// what it says on standard error.
struct FailingRun {
  const char* what;
  std::vector<std::wstring> arguments;
  DWORD exitCode;
  const char* said;
};

// Runs each (bounded by boundMs) and holds it to ExpectFailure, traced by what it is.
void ExpectFailures(std::span<const FailingRun> runs, DWORD boundMs = 120000);

// Runs ctrlscope-cli command with the arguments and --json, expects the exit code and nothing on
// standard error, and gives the document it wrote.
nlohmann::json CliJson(const wchar_t* command, std::vector<std::wstring> arguments, DWORD expectedExit);

// A copy of ctrlscope-cli in a temporary folder of its architecture's name, beside which the
// other architecture's companion is lying_worker.exe (tests/test_server/lying_worker.cpp).
// Removed with it.
class ProgramWithLyingCompanion {
 public:
  ProgramWithLyingCompanion();
  ~ProgramWithLyingCompanion();
  ProgramWithLyingCompanion(const ProgramWithLyingCompanion&) = delete;
  ProgramWithLyingCompanion& operator=(const ProgramWithLyingCompanion&) = delete;
  const std::wstring& Program() const { return program_; }

 private:
  std::wstring root_, own_, other_, program_, companion_;
};

// A copy of ctrlscope-cli alone in a temporary folder of its architecture's name, as a zip's
// x64\ (or x86\) unpacked without the other folder: the other architecture's companion is
// missing. Removed with it.
class ProgramAlone {
 public:
  ProgramAlone();
  ~ProgramAlone();
  ProgramAlone(const ProgramAlone&) = delete;
  ProgramAlone& operator=(const ProgramAlone&) = delete;
  const std::wstring& Program() const { return program_; }

 private:
  std::wstring root_, own_, program_;
};

// What the program without its companion says of the other view (MissingCompanion's words).
std::string MissingCompanionText();

// A library registered under HKEY_CLASSES_ROOT\TypeLib for one test, under a LIBID made up for
// it (both architectures' tests share the prefix), removed with everything below it afterwards.
class ScratchTypeLib {
 public:
  ScratchTypeLib();
  explicit ScratchTypeLib(const GUID& libid) : libid_(libid) {}
  ~ScratchTypeLib();
  ScratchTypeLib(const ScratchTypeLib&) = delete;
  ScratchTypeLib& operator=(const ScratchTypeLib&) = delete;

  std::wstring Text() const;
  // Registers version (as the registry's key names it) for locale 0 with a file for a platform.
  void Register(const std::wstring& version, const std::wstring& name, const wchar_t* platform,
                const std::wstring& path);

 private:
  std::wstring Key() const { return L"TypeLib\\" + Text(); }
  void Set(const std::wstring& below, const wchar_t* value, const std::wstring& text);
  GUID libid_{};
};

// The registry string form of an identifier, braced.
std::wstring Braced(const GUID& guid);
