// `list` as an audit: the health and the safety of every control, in either registry view.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "driver/program.h"
#include "support/scratch_class.h"
#include "support/scratch_key.h"

namespace {

// Everything called "other" is relative to the process that runs the tests. A 64-bit build takes
// the 32-bit registry view, the i686 folder and the view name 32; a 32-bit build takes the 64-bit
// view, the x86_64 folder and 64.
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
constexpr const wchar_t* kOtherArchitecture = sizeof(void*) == 8 ? L"..\\i686\\" : L"..\\x86_64\\";
constexpr const wchar_t* kOtherViewName = sizeof(void*) == 8 ? L"32" : L"64";

// Runs the list command of exe with --json and the options, and returns the parsed document. The
// checks are EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value;
// a wrong exit code is therefore recorded and parsing still goes on.
nlohmann::json List(const std::vector<std::wstring>& options, DWORD expectedExit,
                    const std::wstring& exe = BesideThisProgram(L"ctrlscope-cli.exe")) {
  std::vector<std::wstring> arguments = {L"list", L"--json"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  ConsoleRun run = RunConsole(exe, arguments, 180000);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, expectedExit) << run.err;
  // Empty output would make the parser throw, which would hide the exit code and the error text
  // recorded above.
  return nlohmann::json::parse(run.out.empty() ? "{}" : run.out);
}

// Finds a control's row by its braced class id, since the list also holds the controls registered
// on the machine and a position would mean nothing. A missing row is recorded as a failure and a
// null value is returned.
nlohmann::json RowOf(const nlohmann::json& document, const CLSID& clsid) {
  for (const nlohmann::json& row : document["controls"])
    if (row["clsid"] == WideToUtf8(Braced(clsid))) return row;
  ADD_FAILURE() << "no row for " << WideToUtf8(Braced(clsid));
  return {};
}

}  // namespace

// Registers one class for each state a server can be in, lists everything once with --check, and
// compares each class's row with a table. A second list without --check shows which problem
// depends on that option.
TEST(Audit, HealthOfEachControl) {
  ScratchClass missing, wrongBitness, library, mismatched, matched, serverless;
  missing.RegisterServer(L"C:\\nowhere\\gone.dll");
  // The same fixture library, but built for the other architecture: the file exists and its
  // machine type is the wrong one for this view.
  wrongBitness.RegisterServer(BesideThisProgram((std::wstring(kOtherArchitecture) + L"fixtures\\variables.dll").c_str()));
  // The server here is a bare type library. It has no machine type of its own, so the row says
  // "typelib" and counts as matching.
  library.RegisterServer(Fixture(L"variables.tlb"));
  mismatched.RegisterServer(Fixture(L"variables.dll"));
  matched.RegisterServer(Fixture(L"variables.dll"));
  serverless.RegisterWithoutServer();
  // Skips the opening brace and takes the first eight hex digits of the class id, so that each
  // run's ProgIDs are its own.
  const std::wstring progIdMismatch = L"Ctrlscope.Scratch.Mismatch." + Braced(mismatched.Clsid()).substr(1, 8);
  const std::wstring progIdMatch = L"Ctrlscope.Scratch.Match." + Braced(matched.Clsid()).substr(1, 8);
  mismatched.SetValue(nullptr, progIdMismatch, L"ProgID");
  matched.SetValue(nullptr, progIdMatch, L"ProgID");
  // A ProgID matches when its own CLSID key leads back to the class that names it. One of these
  // leads back; the other is pointed at the library class, so its row must say false and list
  // "progid".
  ScratchKey names(HKEY_CLASSES_ROOT, progIdMismatch + L"\\CLSID"), namesBack(HKEY_CLASSES_ROOT, progIdMatch + L"\\CLSID");
  names.Set(nullptr, Braced(library.Clsid()));  // another class
  namesBack.Set(nullptr, Braced(matched.Clsid()));
  matched.SetValue(L"ThreadingModel", L"Both", L"InprocServer32");
  for (ScratchClass* scratch : {&missing, &wrongBitness, &library, &mismatched, &matched, &serverless})
    scratch->RegisterAsControl(L"Scratch Audit Control");

  // Exit code 3 goes with --check and the problems found; the run without --check below meets the
  // same classes and must exit with 0.
  const nlohmann::json document = List({L"--check"}, 3);
  EXPECT_EQ(document["view"], sizeof(void*) == 8 ? 64 : 32);
  struct Expected {
    const ScratchClass* scratch;
    // Kept as JSON values so that nullptr can stand for a JSON null: the machine and the bitness
    // are null when there is no server file to look at, and the ProgID fields are null when the
    // class names no ProgID.
    nlohmann::json serverExists, serverMachine, bitnessMatches, progId, progIdMatches, threadingModel, problems;
  } expected[] = {
      {&missing, false, nullptr, nullptr, nullptr, nullptr, "<none>", {"server missing", "library"}},
      {&wrongBitness, true, sizeof(void*) == 8 ? "x86" : "x64", false, nullptr, nullptr, "<none>", {"bitness"}},
      {&library, true, "typelib", true, nullptr, nullptr, "<none>", nlohmann::json::array()},
      {&mismatched, true, sizeof(void*) == 8 ? "x64" : "x86", true, WideToUtf8(progIdMismatch), false, "<none>", {"progid"}},
      {&matched, true, sizeof(void*) == 8 ? "x64" : "x86", true, WideToUtf8(progIdMatch), true, "Both", nlohmann::json::array()},
      {&serverless, false, nullptr, nullptr, nullptr, nullptr, "<none>", {"no server key", "library"}},
  };
  for (const Expected& e : expected) {
    nlohmann::json row = RowOf(document, e.scratch->Clsid());
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["serverExists"], e.serverExists);
    EXPECT_EQ(row["serverMachine"], e.serverMachine);
    EXPECT_EQ(row["bitnessMatches"], e.bitnessMatches);
    EXPECT_EQ(row["progId"], e.progId);
    EXPECT_EQ(row["progIdMatches"], e.progIdMatches);
    EXPECT_EQ(row["threadingModel"], e.threadingModel);
    EXPECT_EQ(row["problems"], e.problems);
  }
  // The library of a 32-bit DLL reads as data in a 64-bit process too: its status is no problem.
  EXPECT_EQ(RowOf(document, wrongBitness.Clsid())["status"], "ok");
  // Without --check the same fields, no library problems, and exit code 0.
  const nlohmann::json unchecked = List({}, 0);
  EXPECT_EQ(RowOf(unchecked, missing.Clsid())["problems"], nlohmann::json({"server missing"}));
}

// Tells apart three sources: the category marks under the class's key, the compatibility flags
// under HKEY_LOCAL_MACHINE, and what a created instance says through IObjectSafety. The first four
// classes carry registry marks or flags on a server that can't create them; the last three use the
// test server, which behaves as TestBehaviour says.
TEST(Audit, SafetyMarksKillBitsAndWhatAnInstanceReports) {
  ScratchClass scripting, initializing, killed, flagsWithoutKillBit, safe, plain, stalling;
  for (ScratchClass* scratch : {&scripting, &initializing, &killed, &flagsWithoutKillBit})
    scratch->RegisterServer(Fixture(L"variables.dll"));
  scripting.RegisterAsControl(L"Scratch Safety Control");
  // The category for controls safe for scripting; the one ending its first group in 02, used
  // below, is for safe initializing.
  scripting.SetValue(nullptr, L"", L"Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
  initializing.RegisterAsControl(L"Scratch Safety Control");
  initializing.SetValue(nullptr, L"", L"Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}");
  killed.RegisterAsControl(L"Scratch Safety Control");
  killed.SetValue(nullptr, L"", L"Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
  ScratchKey killBit(HKEY_LOCAL_MACHINE, CompatibilityKey(killed.Clsid()));
  // The kill bit is 0x400. 0x401 has it along with another flag, which shows that the bit is
  // tested and not the whole value; the 0x1 set below has flags but no kill bit.
  killBit.Set(L"Compatibility Flags", 0x401);
  flagsWithoutKillBit.RegisterAsControl(L"Scratch Safety Control");
  ScratchKey otherFlags(HKEY_LOCAL_MACHINE, CompatibilityKey(flagsWithoutKillBit.Clsid()));
  otherFlags.Set(L"Compatibility Flags", 0x1);
  for (ScratchClass* scratch : {&safe, &plain, &stalling}) {
    scratch->RegisterServer(BesideThisProgram(L"test_server.dll"));
    scratch->RegisterAsControl(L"Scratch Safety Control");
  }
  // The numbers are supported and enabled options, first for dispatch and then for the property
  // bag. With 1 for the untrusted caller and 2 for untrusted data, "1 3 2 0" gives dispatch the
  // caller supported and both enabled, and the property bag data supported and nothing enabled, as
  // the expected JSON below has it.
  safe.SetValue(L"TestBehaviour", L"safety 1 3 2 0");
  plain.SetValue(L"TestBehaviour", L"plain");
  stalling.SetValue(L"TestBehaviour", L"stall");

  // The short timeout bounds the wait for the stalling class. Instances that fail or hang don't
  // change the exit code here.
  const nlohmann::json document = List({L"--probe", L"--timeout", L"3"}, 0);
  struct Expected {
    const ScratchClass* scratch;
    bool scripting, initializing, killBit;
  } marks[] = {
      {&scripting, true, false, false}, {&initializing, false, true, false},       {&killed, true, false, true},
      {&flagsWithoutKillBit, false, false, false}, {&safe, false, false, false},
  };
  for (const Expected& e : marks) {
    nlohmann::json row = RowOf(document, e.scratch->Clsid());
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["safeForScripting"], e.scripting);
    EXPECT_EQ(row["safeForInitializing"], e.initializing);
    EXPECT_EQ(row["killBit"], e.killBit);
  }
  const nlohmann::json reported = RowOf(document, safe.Clsid())["objectSafety"];
  EXPECT_EQ(reported, nlohmann::json::parse(R"({"implemented": true,
    "dispatch": {"supported": ["INTERFACESAFE_FOR_UNTRUSTED_CALLER"],
                 "enabled": ["INTERFACESAFE_FOR_UNTRUSTED_CALLER", "INTERFACESAFE_FOR_UNTRUSTED_DATA"]},
    "persistPropertyBag": {"supported": ["INTERFACESAFE_FOR_UNTRUSTED_DATA"], "enabled": []}})"));
  EXPECT_EQ(RowOf(document, plain.Clsid())["objectSafety"], nlohmann::json({{"implemented", false}}));
  // A fixture's DLL serves no class: no instance, which is a problem of its own.
  const nlohmann::json uncreated = RowOf(document, scripting.Clsid());
  // rfind with position 0 finds the text only at the very start, so this is a test for a prefix;
  // the error code that follows is left open.
  EXPECT_EQ(uncreated["objectSafety"]["error"].get<std::string>().rfind("no instance can be created (0x", 0), 0u);
  EXPECT_EQ(uncreated["problems"], nlohmann::json({"instance"}));
  const nlohmann::json hung = RowOf(document, stalling.Clsid());
  EXPECT_EQ(hung["objectSafety"]["error"].get<std::string>().rfind("hung: ", 0), 0u) << hung.dump();
  EXPECT_EQ(hung["problems"], nlohmann::json({"instance"}));

  // The summary counts the controls that a page could script with no kill bit to stop it: the
  // one marked so and the one that reports itself so, not the one with the kill bit.
  ConsoleRun text = Cli({L"list", L"--probe", L"--timeout", L"3"}, 180000);
  ASSERT_EQ(text.exitCode, 0u) << text.err;
  std::vector<std::string> lines = CrLfLines(text.out);
  ASSERT_FALSE(lines.empty());
  // Of this test's classes the two are scripting and safe. The killed one has the mark but also
  // the kill bit, and the initializing one is marked for initializing only.
  EXPECT_NE(lines.back().find(", 2 safe for scripting without a kill bit"), std::string::npos) << lines.back();
}

// The other view is read from the registry itself by the same rules as the other architecture's
// own program reads it through the platform: row for row the same.
TEST(Audit, TheOtherViewReadsAsTheOtherArchitecturesOwnList) {
  ScratchClass other(kOtherView), expanded(kOtherView);
  other.RegisterServer(BesideThisProgram((std::wstring(kOtherArchitecture) + L"fixtures\\variables.dll").c_str()));
  other.RegisterAsControl(L"Scratch Other View Control");
  // Registered as REG_EXPAND_SZ because the variable must be expanded as a process of the other
  // architecture would see it, where %ProgramFiles% names a different folder.
  expanded.RegisterServer(L"%ProgramFiles%\\ctrlscope demo\\demo_gallery.dll", REG_EXPAND_SZ);
  expanded.RegisterAsControl(L"Scratch Other View Expanded");

  const std::wstring otherProgram = BesideThisProgram((std::wstring(kOtherArchitecture) + L"ctrlscope-cli.exe").c_str());
  nlohmann::json read = List({L"--view", kOtherViewName, L"--check"}, 3);
  // No --view here: the other architecture's program reads its own view by default, which is the
  // view the first run asked for by name.
  nlohmann::json own = List({L"--check"}, 3, otherProgram);
  EXPECT_EQ(read["view"], own["view"]);
  // Must stop the test on a difference, since the loop below indexes both arrays by the size of
  // one.
  ASSERT_EQ(read["controls"].size(), own["controls"].size());
  for (size_t i = 0; i < own["controls"].size(); ++i) EXPECT_EQ(read["controls"][i], own["controls"][i]) << i;

  const nlohmann::json row = RowOf(read, expanded.Clsid());
  wchar_t folder[MAX_PATH] = {};
  // A 64-bit process finds the 32-bit folder under ProgramFiles(x86), and a 32-bit process finds
  // the 64-bit one under ProgramW6432. Its own ProgramFiles would give the folder of the wrong
  // view.
  GetEnvironmentVariableW(sizeof(void*) == 8 ? L"ProgramFiles(x86)" : L"ProgramW6432", folder, MAX_PATH);
  EXPECT_EQ(row["serverExpanded"], WideToUtf8(std::wstring(folder) + L"\\ctrlscope demo\\demo_gallery.dll"));
  EXPECT_EQ(row["status"], "ok");
  EXPECT_EQ(RowOf(read, other.Clsid())["bitnessMatches"], true);
  if (sizeof(void*) == 8) {
    // System32 of a 32-bit process is SysWOW64: the script control's server there is 32-bit.
    const nlohmann::json script = RowOf(read, {0x0E59F1D5, 0x1FBE, 0x11D0, {0x8F, 0xF2, 0x00, 0xA0, 0xD1, 0x00, 0x38, 0xBC}});
    EXPECT_EQ(script["serverMachine"], "x86");
  }
  ConsoleRun bad = Cli({L"list", L"--view", L"48"});
  EXPECT_EQ(bad.exitCode, 2u);
  EXPECT_NE(bad.err.find("--view takes 32 or 64, not \"48\""), std::string::npos) << bad.err;
}

// Without the other architecture's program beside it, probing the other view is this program's
// installation falling short, not the controls': no row is probed or blamed, standard error says
// what to do, and the exit code is 1, or 3 when the check that could be made failed rows.
TEST(Audit, ProbingTheOtherViewWithoutItsCompanionProbesNothingAndSaysWhy) {
  ProgramAlone alone;
  const std::string said = "ctrlscope-cli: the instances weren't probed: " + MissingCompanionText() + "\r\n";
  const struct {
    const char* what;
    std::vector<std::wstring> options;
    bool json;
    DWORD exitCode;
  } cases[] = {
      {"the probe alone", {L"--probe"}, true, 1},
      {"with the check, which fails rows", {L"--probe", L"--check"}, true, 3},
      {"as text", {L"--probe"}, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::wstring> arguments = {L"list", L"--view", kOtherViewName};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (c.json) arguments.push_back(L"--json");
    const ConsoleRun run = RunConsole(alone.Program(), arguments, 180000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    if (!c.json) {
      EXPECT_NE(run.out.find("controls: "), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("instances probed"), std::string::npos) << run.out;
      continue;
    }
    const nlohmann::json document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << run.out;
    ASSERT_FALSE(document["controls"].empty());
    for (const nlohmann::json& row : document["controls"]) {
      EXPECT_EQ(row["objectSafety"], nullptr) << row.dump();
      for (const nlohmann::json& problem : row["problems"]) EXPECT_NE(problem, "instance") << row.dump();
    }
  }
  // With the companion beside it, the same probe runs.
  const nlohmann::json probed = List({L"--view", kOtherViewName, L"--probe"}, 0);
  for (const nlohmann::json& row : probed["controls"]) EXPECT_NE(row["objectSafety"], nullptr) << row.dump();
}

// A worker whose answer is written wrong or cut short fails the row it was on, with its line,
// and the next worker goes on with the rest; no row is misread. The other architecture's
// companion is a stand-in that answers as each class's key says.
TEST(Audit, AWorkerThatAnswersWrongFailsItsRowAlone) {
  ProgramWithLyingCompanion liar;
  // The answer is stored in the class's key and objectSafety is what its row must then show. A
  // readable safety answer has six fields of eight hex digits: a result code, the supported and
  // the enabled options for dispatch, then the same three for the property bag. Two fields, or a G
  // among the digits, can't be read. In the last case dispatch has 0, 1 and 0, while 80004002
  // becomes the property bag's error.
  const struct {
    const wchar_t* answer;
    nlohmann::json objectSafety;
  } cases[] = {
      {L"ok 5", {{"error", "the worker's answer can't be read: ok 5"}}},
      {L"safety 00000000 00000001", {{"error", "the worker's answer can't be read: safety 00000000 00000001"}}},
      {L"safety 00000000 00000001 00000003 80004002 00000000 0000000G",
       {{"error", "the worker's answer can't be read: safety 00000000 00000001 00000003 80004002 00000000 0000000G"}}},
      {L"", {{"error", "the worker's answer can't be read: "}}},
      {L"safety none", {{"implemented", false}}},
      {L"nocreate 80040154", {{"error", "no instance can be created (0x80040154)"}, {"platformCode", "0x80040154"}}},
      {L"safety 00000000 00000001 00000000 80004002 00000000 00000000",
       nlohmann::json::parse(R"({"implemented": true, "dispatch": {"supported": ["INTERFACESAFE_FOR_UNTRUSTED_CALLER"],
         "enabled": []}, "persistPropertyBag": {"error": "0x80004002"}})")},
  };
  std::vector<std::unique_ptr<ScratchClass>> classes;
  for (const auto& c : cases) {
    // Built in the order of the table, so that classes[i] belongs to cases[i] when the rows are
    // compared.
    classes.push_back(std::make_unique<ScratchClass>(kOtherView));
    classes.back()->RegisterServer(L"C:\\nowhere\\lying.dll");
    classes.back()->RegisterAsControl(L"Scratch Lying Worker");
    classes.back()->SetValue(L"WorkerAnswer", c.answer);
  }
  // Cut short at the end of the output: the line is lost with the worker, and its row says so.
  ScratchClass cut(kOtherView);
  cut.RegisterServer(L"C:\\nowhere\\lying.dll");
  cut.RegisterAsControl(L"~Scratch Lying Worker Cut Short");  // listed last
  cut.SetValue(L"WorkerAnswer", L"cut:safety non");

  const nlohmann::json document = List({L"--view", kOtherViewName, L"--probe"}, 0, liar.Program());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const nlohmann::json row = RowOf(document, classes[i]->Clsid());
    SCOPED_TRACE(WideToUtf8(cases[i].answer));
    EXPECT_EQ(row["objectSafety"], cases[i].objectSafety);
    // Only an error at the top of objectSafety is an instance problem. The last case has an error
    // nested under persistPropertyBag and must not be counted. The server path doesn't exist, so
    // the problems hold at least "server missing" and back() has an element to return.
    EXPECT_EQ(row["problems"].back() == "instance", cases[i].objectSafety.contains("error")) << row["problems"];
  }
  EXPECT_EQ(RowOf(document, cut.Clsid())["objectSafety"],
            nlohmann::json({{"error", "crashed: the worker process ended"}}));
  // Every other row is the stand-in's plain answer.
  size_t plain = 0;
  for (const nlohmann::json& row : document["controls"])
    if (row["name"] != "Scratch Lying Worker" && row["name"] != "~Scratch Lying Worker Cut Short")
      plain += row["objectSafety"] == nlohmann::json({{"implemented", false}});
  // Takes away one row for each case and one for the class that was cut short; all the others must
  // have got the plain answer, which shows that no answer slipped to a neighbouring row.
  EXPECT_EQ(plain, document["controls"].size() - std::size(cases) - 1);
}
