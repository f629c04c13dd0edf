// `ctrlscope-cli probe`: an instance is made in a worker, so no control can kill or hang it.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "demo_controls.h"
#include "driver/program.h"
#include "support/scratch_class.h"

namespace {

// A class served by the tests' own server, which does on creation what behaviour says.
void ServeWithBehaviour(ScratchClass& scratch, const wchar_t* behaviour) {
  // The behaviour is stored with the class and not in the DLL, so several classes can share this
  // server and act differently within one test.
  scratch.RegisterServer(BesideThisProgram(L"test_server.dll"));
  scratch.SetValue(L"TestBehaviour", behaviour);
}

}  // namespace

TEST(ProbeCommand, FailuresEndWithAMessageAndExitCodeOne) {
  ScratchClass stalling, crashing, plain;
  ServeWithBehaviour(stalling, L"stall");
  ServeWithBehaviour(crashing, L"crash");
  ServeWithBehaviour(plain, L"plain");
  // Each case gives a label, the arguments, the exit code and a piece of the expected message. A
  // probe that fails ends with 1, a bad command line with 2. The "nan" cases matter because common
  // number parsers accept that word, and a check such as `value <= 0` is false for it, so it would
  // slip through. They use the plain class, leaving the timeout as the one thing wrong.
  const FailingRun cases[] = {
      {"an instance that never comes", {L"probe", Braced(stalling.Clsid()), L"--timeout", L"2"}, 1,
       "did not answer within the timeout"},
      {"an instance whose creation crashes", {L"probe", Braced(crashing.Clsid())}, 1, "crashed while creating an instance"},
      {"a class that can't be created", {L"probe", Braced(CLSID_BrokenDemo)}, 1,
       "no instance of the class can be created (0x80004005)"},
      {"a file", {L"probe", Fixture(L"variables.tlb")}, 1, "is a file, not a class"},
      {"no such control", {L"probe", L"No Such Control"}, 1, "no control, class or file is named"},
      {"a timeout that is no number", {L"probe", Braced(plain.Clsid()), L"--timeout", L"soon"}, 2, "--timeout"},
      {"a timeout that reads as a number but isn't one", {L"probe", Braced(plain.Clsid()), L"--timeout", L"nan"}, 2,
       "--timeout takes a positive number of seconds, not \"nan\""},
      {"a timeout of list --probe that isn't a number", {L"list", L"--probe", L"--timeout", L"nan"}, 2,
       "--timeout takes a positive number of seconds, not \"nan\""},
  };
  ExpectFailures(cases, 60000);
}

TEST(ProbeCommand, TextAndJsonNameTheAnsweredInterfaces) {
  ScratchClass plain;
  ServeWithBehaviour(plain, L"plain");
  ConsoleRun text = Cli({L"probe", Braced(plain.Clsid())});
  ASSERT_EQ(text.exitCode, 0u) << text.err;
  // The whole output is compared, so an instance answering to IUnknown alone must print exactly
  // one line, with no heading.
  EXPECT_EQ(text.out, "IUnknown {00000000-0000-0000-C000-000000000046}\r\n");

  // The control is given by name here and by CLSID above, so both ways of finding a class are
  // covered.
  ConsoleRun json = Cli({L"probe", L"Demo Gallery Control", L"--json"});
  ASSERT_EQ(json.exitCode, 0u) << json.err;
  nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(document["clsid"], WideToUtf8(Braced(CLSID_GalleryControl)));
  std::vector<std::string> names;
  for (const nlohmann::json& answered : document["interfaces"]) {
    names.push_back(answered["name"]);
    // An IID in braces has 38 characters, like a CLSID.
    EXPECT_EQ(answered["iid"].get<std::string>().size(), 38u);
  }
  // Comparing whole vectors fixes the alphabetical order too, and fails on an interface too many
  // as well as on a missing one.
  EXPECT_EQ(names, (std::vector<std::string>{"DGalleryInfo", "IDispatch", "IGalleryCanvas", "IGalleryCanvasEx",
                                             "IGalleryShapes", "IProvideClassInfo", "IUnknown"}));
}
