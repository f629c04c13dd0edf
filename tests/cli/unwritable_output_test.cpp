// A standard output that can't be written fails every command, --help included: a script that
// redirects the output to a place that takes nothing learns it from the exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/command_line.h"
#include "common/scoped.h"
#include "driver/program.h"
#include "support/fixtures.h"

namespace {

// Runs ctrlscope-cli with a standard output that takes no write (a file opened for reading).
ConsoleRun RunIntoUnwritableOutput(const std::vector<std::wstring>& arguments) {
  ConsoleRun run;
  const std::wstring outPath = TempFilePath(L"unwritable", L".txt"), errPath = TempFilePath(L"errors", L".txt");
  // The file has to exist beforehand, because OPEN_EXISTING below doesn't create it.
  std::ofstream(std::filesystem::path(outPath)) << "";
  {
    // TRUE makes the handles inheritable, which a child process needs to use them as its standard
    // handles.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // With read access only, the handle is valid but each write to it is refused. CreateFileW
    // reports failure as INVALID_HANDLE_VALUE, not null, hence NullIfInvalid before the check
    // below.
    KernelHandle out(NullIfInvalid(CreateFileW(outPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    KernelHandle err(NullIfInvalid(CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr)));
    EXPECT_TRUE(out && err);
    KernelHandle process = StartProcess(BesideThisProgram(L"ctrlscope-cli.exe"), arguments, out.Get(), err.Get());
    EXPECT_TRUE(process);
    if (!process) return run;
    // Waits at most 60000 ms, one minute. On a timeout finished stays false, which the caller
    // asserts before it looks at the exit code.
    run.finished = WaitForSingleObject(process.Get(), 60000) == WAIT_OBJECT_0;
    if (!run.finished) TerminateProcess(process.Get(), 255);
    GetExitCodeProcess(process.Get(), &run.exitCode);
  }
  // Read only after the block has ended and its handles are closed. An open handle without delete
  // sharing would also make the DeleteFileW calls fail.
  std::ifstream errors(std::filesystem::path(errPath), std::ios::binary);
  std::ostringstream text;
  text << errors.rdbuf();
  run.err = text.str();
  DeleteFileW(outPath.c_str());
  DeleteFileW(errPath.c_str());
  return run;
}

}  // namespace

TEST(UnwritableOutput, EveryCommandFails) {
  const std::wstring list = TempFilePath(L"list", L".json");
  // A valid list without controls. diff gets it as both BEFORE and AFTER, so the lists don't
  // differ and its exit code 2 comes from the output.
  std::ofstream(std::filesystem::path(list)) << R"({"schema": 1, "view": 64, "controls": []})";
  struct Case {
    std::vector<std::wstring> arguments;
    DWORD exitCode;
  } cases[] = {
      {{L"--help"}, 1},
      {{L"show", L"--help"}, 1},
      {{L"--version"}, 1},
      {{L"show", Fixture(L"variables.dll")}, 1},
      {{L"show", Fixture(L"variables.dll"), L"--json"}, 1},
      {{L"idl", Fixture(L"variables.dll")}, 1},
      {{L"list"}, 1},
      {{L"probe", L"Demo Gallery Control"}, 1},
      {{L"diff", list, list}, 2},  // diff's own code for trouble
  };
  for (const Case& c : cases) {
    // Labels a row by its first and last argument, as in "show --json". A row therefore needs at
    // least one argument.
    SCOPED_TRACE(WideToUtf8(c.arguments[0] + L" " + c.arguments.back()));
    ConsoleRun run = RunIntoUnwritableOutput(c.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find("ctrlscope-cli: the output could not be written"), std::string::npos) << run.err;
  }
  DeleteFileW(list.c_str());
}
