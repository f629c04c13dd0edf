// `ctrlscope-cli show`: what a script can rely on, exit codes and messages first.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "ctrlscope_version.h"
#include "demo_controls.h"
#include "driver/program.h"
#include "support/fixtures.h"
#include "support/foreign_folder.h"
#include "support/scratch_class.h"
#include "support/scratch_key.h"
#include "support/typelib_writer.h"

namespace {


}  // namespace

// Exit code 2 stands for a mistake in the command line itself, such as an unknown command or a
// missing TARGET. Exit code 1 stands for a well-formed command whose target can't be found, is
// ambiguous or can't be read.
TEST(ShowCommand, ExitCodesAndMessages) {
  ScratchClass serverless, twinA, twinB;
  serverless.RegisterWithoutServer();
  // The twins' names differ only in case, and the "shared name" row asks in a third spelling. It
  // gets its message only if names are compared without regard to case, and both CLSIDs must be
  // listed so that the user can choose one.
  twinA.RegisterServer(Fixture(L"variables.dll"));
  twinA.RegisterAsControl(L"Twin Scratch Control");
  twinB.RegisterServer(Fixture(L"functions.dll"));
  twinB.RegisterAsControl(L"TWIN scratch CONTROL");
  // Both calls give the path of a file that this test has to delete itself, at its end.
  const std::wstring crashing = CorruptedLibrary(64), text = FileWithoutLibrary();

  struct Case {
    const char* what;
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::vector<std::string> said;  // each on standard error
  } cases[] = {
      {"unknown command", {L"shoe", L"x"}, 2, {"unknown command \"shoe\""}},
      {"unknown option", {L"show", Fixture(L"variables.dll"), L"--bogus"}, 2, {"--bogus"}},
      {"missing target", {L"show"}, 2, {"show needs TARGET"}},
      {"no command", {}, 2, {"a command is required"}},
      {"unknown name", {L"show", L"No Such Control"}, 1, {"no control, class or file is named \"No Such Control\""}},
      {"shared name", {L"show", L"twin scratch control"}, 1,
       {"is the name of 2 controls", WideToUtf8(Braced(twinA.Clsid())), WideToUtf8(Braced(twinB.Clsid()))}},
      {"file without a library", {L"show", text}, 1, {"Could not load library"}},
      {"file that doesn't exist", {L"show", L"C:\\nowhere\\none.tlb"}, 1, {"no control, class or file is named"}},
      {"class without a server key", {L"show", Braced(serverless.Clsid())}, 1,
       {"Could not retrieve control's filename [No InprocServer32?]"}},
      {"CLSID of no class", {L"show", L"{5B0F3E21-9C4D-4E7A-8F61-2D3C4B5A6978}"}, 1,
       {"no class or type library is registered as {5B0F3E21-9C4D-4E7A-8F61-2D3C4B5A6978}"}},
      {"ProgID of no class", {L"show", L"Ctrlscope.NoSuchProgId"}, 1, {"no control, class or file is named"}},
      {"a library that crashes the loader", {L"show", crashing}, 1, {"crashed while reading the library of"}},
  };
  for (const Case& c : cases) {
    // Names the row in a failure's output, since all rows fail at the same source line.
    SCOPED_TRACE(c.what);
    // A fatal assertion inside ExpectFailure would leave only that function, so the remaining rows
    // still run and the files below are still deleted.
    ExpectFailure(Cli(c.arguments), c.exitCode, c.said);
  }
  DeleteFileW(crashing.c_str());
  DeleteFileW(text.c_str());
}

// A file that holds no library, named directly or as a class's server: every command that reads
// a library gives the platform's answer the same way, after the dialog's message.
TEST(ShowCommand, ThePlatformsCodeIsSaidAlikeByEveryCommandThatReadsALibrary) {
  const std::wstring text = FileWithoutLibrary();
  ScratchClass served;
  served.RegisterServer(text);
  const std::string code = "Could not load library (0x80029C4A)";
  const std::string asText = WideToUtf8(text) + ": " + code, asClass = WideToUtf8(Braced(served.Clsid())) + ": " + code;
  const FailingRun runs[] = {
      {"show of the file", {L"show", text}, 1, asText.c_str()},
      {"show --json of the file", {L"show", text, L"--json"}, 1, asText.c_str()},
      {"show of the class", {L"show", Braced(served.Clsid())}, 1, asClass.c_str()},
      {"idl of the file", {L"idl", text}, 1, asText.c_str()},
      {"dump of the file", {L"dump", text}, 1, asText.c_str()},
      {"dump of the class", {L"dump", Braced(served.Clsid())}, 1, asClass.c_str()},
      {"compat with the file as NEW", {L"compat", Fixture(L"variables.tlb"), text}, 2, asText.c_str()},
  };
  ExpectFailures(runs);
  DeleteFileW(text.c_str());
}

// Names one library in five ways (CLSID, DLL, control name in another case, type library file,
// ProgID) and requires the same tree from each. What may differ is the report above the tree.
TEST(ShowCommand, TargetsAreAClassAProgIdAFileOrAName) {
  // Nothing is registered for stale here. It only lends its CLSID to the version-independent
  // ProgID.
  ScratchClass named, current, stale;
  named.RegisterServer(Fixture(L"variables.dll"));
  named.RegisterAsControl(L"Scratch Variables Control");
  current.RegisterServer(Fixture(L"variables.dll"));
  // A version-independent ProgID whose own CLSID is no class: its CurVer names the current one.
  const std::wstring progId = L"Ctrlscope.Scratch.Show." + Braced(named.Clsid()).substr(1, 8);
  // The ProgID's last part is cut from a CLSID: substr(1, 8) skips the brace, so {5B0F3E21-...}
  // gives 5B0F3E21. That keeps the name apart from other scratch entries.
  ScratchProgId versioned(progId + L".2", current.Clsid()), independent(progId, stale.Clsid());
  // Without this value progId would lead only to the CLSID of stale. With it the way is progId,
  // then progId.2, then current, whose server is variables.dll.
  independent.SetCurVer(progId + L".2");
  const std::vector<std::wstring> targets = {Braced(named.Clsid()), Fixture(L"variables.dll"),
                                             L"scratch VARIABLES control", Fixture(L"variables.tlb"), progId};
  std::vector<std::string> trees;
  for (const std::wstring& target : targets) {
    SCOPED_TRACE(WideToUtf8(target));
    ConsoleRun run = Cli({L"show", target});
    // Fatal, because the checks below would only repeat the failure on output that isn't a report.
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    bool crlf = false;
    std::vector<std::string> lines = CrLfLines(run.out, &crlf);
    EXPECT_TRUE(crlf) << "every line ends with CR LF";
    // Guards the fixed indexes below: an index past the end of a vector is undefined, not a failed
    // test.
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], "TYPELIBARAY Variables");
    EXPECT_EQ(lines[9], "") << "the report, then an empty line";
    EXPECT_EQ(lines[10], "Interface IThing") << "the first line of the tree";
    // Keeps the output from the first empty line on: the line end of the report's last line, the
    // empty line, then the tree. The report is left out because its CLSID and File lines depend on
    // how the target was named.
    trees.emplace_back(run.out.substr(run.out.find("\r\n\r\n")));
  }
  // A class reads its server as the dialog does: the CLSID line is the class's, the File line
  // its server. The tree is the same whichever way the library was named.
  for (const std::string& tree : trees) EXPECT_EQ(tree, trees[0]);
}

TEST(ShowCommand, ReportsFollowTheirLinesIndented) {
  ConsoleRun run = Cli({L"show", Fixture(L"functions.dll"), L"--reports"});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  std::vector<std::string> lines = CrLfLines(run.out);
  // A method at level 3 carries the function report, each line after its six blanks and "| ".
  auto ping = std::find(lines.begin(), lines.end(), "    Ping");
  // The iterator is indexed below, which is only allowed when the line was found.
  ASSERT_NE(ping, lines.end());
  // ping[10] is the furthest line read, so ping + 10 must still lie before the end.
  ASSERT_LT(ping + 10, lines.end());
  // The report repeats the four blanks of the "    Ping" line and puts "| " before its text, so a
  // script can tell report lines from tree lines.
  EXPECT_EQ(ping[1], "    | Name -> Ping");
  EXPECT_EQ(ping[2], "    | DocString -> <none>");
  // rfind with position 0 can match only at the very start, so this tests a prefix and leaves the
  // parameters open.
  EXPECT_EQ(ping[10].rfind("    | HRESULT Ping( ", 0), 0u) << ping[10];
  // A line without a record ("Methods") has no report after it.
  auto methods = std::find(lines.begin(), lines.end(), "  Methods");
  ASSERT_NE(methods, lines.end());
  // Ping directly after "Methods" shows that no report line was put between them.
  EXPECT_EQ(methods[1], "    Ping");
}

TEST(ShowCommand, JsonParsesBackWithUtf8Names) {
  TypeLibWriter writer(L"Umlaute");
  ComPtr<ICreateTypeInfo> colors = writer.AddType(L"\u00C4pfel", TKIND_ENUM);
  VARIANT value{};
  // The tag has to agree with the member set next: VT_I4 says that the value is in lVal.
  value.vt = VT_I4;
  value.lVal = 7;
  TypeLibWriter::AddConstant(colors.Get(), 0, L"Gr\u00F6\u00DFe", value);
  // The program opens the library from disk, so it has to be saved before Cli runs.
  ASSERT_TRUE(writer.SaveAndLoad());

  ConsoleRun run = Cli({L"show", writer.Path(), L"--json"});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  nlohmann::json document = nlohmann::json::parse(run.out);  // throws on anything but JSON
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(document["file"], WideToUtf8(writer.Path()));
  EXPECT_EQ(document["report"].get<std::string>().rfind("TYPELIBARAY Umlaute\r\n", 0), 0u);
  // Fatal, since the element is read by index next.
  ASSERT_EQ(document["tree"].size(), 1u);
  // A const json can't add a missing key: reading one with [] is undefined, while on the non-const
  // document it would give null. The keys read through type must therefore exist.
  const nlohmann::json& type = document["tree"][0];
  EXPECT_EQ(type["text"], "typedef Enum \u00C4pfel");
  EXPECT_EQ(type["report"].get<std::string>().rfind("Enum -> \u00C4pfel\r\n", 0), 0u);
  ASSERT_EQ(type["children"].size(), 1u);
  EXPECT_EQ(type["children"][0]["text"], "Gr\u00F6\u00DFe = 7");
  // The key has to be absent, not null: contains is true for a key whose value is null.
  EXPECT_FALSE(type["children"][0].contains("report")) << "a member line carries no record";
  EXPECT_TRUE(type["children"][0]["children"].empty());
  // dump throws on a string that isn't valid UTF-8, so this also covers strings that no line above
  // looks at.
  EXPECT_EQ(nlohmann::json::parse(document.dump()), document);
}

TEST(ShowCommand, OpensAFileInAFolderOutsideTheCodePage) {
  ForeignFolder folder;
  std::wstring copy = folder.Copy(Fixture(L"variables.tlb"));
  ConsoleRun run = Cli({L"show", copy, L"--json"});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  nlohmann::json document = nlohmann::json::parse(run.out);
  // Compares with the UTF-8 form of the wide path. A path that had lost characters in a narrower
  // code page would fail here.
  EXPECT_EQ(document["file"], WideToUtf8(copy));
}

TEST(ShowCommand, HelpAndVersion) {
  ConsoleRun help = Cli({L"--help"});
  EXPECT_EQ(help.exitCode, 0u);
  for (const char* part : {"show", "COMMAND --help", "Exit codes"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  ConsoleRun version = Cli({L"--version"});
  EXPECT_EQ(version.exitCode, 0u);
  // Adjacent literals are joined by the compiler, so CTRLSCOPE_VERSION must be a string literal.
  // The whole output is compared: nothing may come before or after this one line.
  EXPECT_EQ(version.out, "ctrlscope-cli " CTRLSCOPE_VERSION "\r\n");
}

// A library file followed by "\N", as `libs` writes a registered path with its resource index,
// is that file's Nth library, for every command that reads one.
TEST(ShowCommand, AFileFollowedByAResourceIndexIsThatLibrary) {
  const std::wstring file = Fixture(L"functions.dll"), first = file + L"\\1";
  ConsoleRun indexed = Cli({L"show", first});
  EXPECT_EQ(indexed.exitCode, 0u) << indexed.err;
  EXPECT_NE(indexed.out.find("\r\nFile = " + WideToUtf8(first) + "\r\n"), std::string::npos) << indexed.out;
  nlohmann::json json = CliJson(L"show", {first}, 0);
  EXPECT_EQ(json["file"], WideToUtf8(first));
  EXPECT_EQ(json["tree"], CliJson(L"show", {file}, 0)["tree"]);
  for (const wchar_t* command : {L"idl", L"dump"}) {
    SCOPED_TRACE(WideToUtf8(command));
    ConsoleRun run = Cli({command, first});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, Cli({command, file}).out);
  }
  ConsoleRun same = Cli({L"compat", first, file});
  EXPECT_EQ(same.exitCode, 0u) << same.out << same.err;

  const std::string seventh = WideToUtf8(file) + "\\7: Could not load library (0x";
  const FailingRun runs[] = {
      {"an index the file has no library for", {L"show", file + L"\\7"}, 1, seventh.c_str()},
      {"... for dump", {L"dump", file + L"\\7"}, 1, seventh.c_str()},
      {"an index that is no number", {L"show", file + L"\\x"}, 1, "no control, class or file is named"},
      {"an index after a file that doesn't exist", {L"show", L"C:\\nowhere\\none.dll\\1"}, 1,
       "no control, class or file is named"},
      {"an index after a folder", {L"show", BesideThisProgram(L"fixtures") + L"\\1"}, 1,
       "no control, class or file is named"},
  };
  ExpectFailures(runs);
}

// A class that only the other bitness registers: show and dump say so, and which of the two
// programs reads it.
TEST(ShowCommand, AClassOfTheOtherBitnessAloneNamesTheProgramThatReadsIt) {
  const bool own64 = sizeof(void*) == 8;
  ScratchClass other(own64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
  other.RegisterServer(Fixture(L"variables.dll"));
  const std::string clsid = WideToUtf8(Braced(other.Clsid()));
  const std::string said = clsid + " is registered for " + (own64 ? "32-bit" : "64-bit") + " hosts only";
  const std::string reader = own64 ? "the x86 program" : "the x64 program";
  for (const wchar_t* command : {L"show", L"dump"}) {
    SCOPED_TRACE(WideToUtf8(command));
    ExpectFailure(Cli({command, Braced(other.Clsid())}), 1, {said, reader});
  }
}
