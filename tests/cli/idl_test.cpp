// `ctrlscope-cli idl`: its targets, its output and its exit codes. That the IDL compiles back
// into the same library is the round trip's to show (tests/round_trip).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/fixtures.h"
#include "support/scratch_class.h"
#include "support/typelib_writer.h"

// Exit code 2 stands for a command line that doesn't read, 1 for a target or an output that fails.
// The rows check both kinds, each with a part of its message.
TEST(IdlCommand, ExitCodesAndMessages) {
  ScratchClass serverless;
  serverless.RegisterWithoutServer();
  const std::wstring crashing = CorruptedLibrary(64);
  const std::wstring text = FileWithoutLibrary();
  wchar_t folder[MAX_PATH] = {};
  // The temporary folder is used twice: as an output path that is a folder and not a file, and as
  // the parent of a folder that doesn't exist.
  GetTempPathW(MAX_PATH, folder);

  // The texts are fragments. "0x8002" stops after four digits, so the row accepts different load
  // errors that begin that way.
  const FailingRun cases[] = {
      {"missing target", {L"idl"}, 2, "idl needs TARGET"},
      {"unknown option", {L"idl", Fixture(L"variables.dll"), L"--bogus"}, 2, "--bogus"},
      {"output without a file", {L"idl", Fixture(L"variables.dll"), L"--output"}, 2, "--output"},
      {"unknown name", {L"idl", L"No Such Control"}, 1, "no control, class or file is named \"No Such Control\""},
      {"file without a library", {L"idl", text}, 1, "Could not load library (0x8002"},
      {"class without a server key",
       {L"idl", Braced(serverless.Clsid())},
       1,
       "Could not retrieve control's filename [No InprocServer32?]"},
      {"a library that crashes the loader", {L"idl", crashing}, 1, "crashed while reading the library of"},
      {"an output that can't be written",
       {L"idl", Fixture(L"variables.dll"), L"--output", folder},
       1,
       "the file could not be written"},
      {"an output in no such folder",
       {L"idl", Fixture(L"variables.dll"), L"--output", std::wstring(folder) + L"no-such-folder\\variables.idl"},
       1,
       "variables.idl: the file could not be written: there is no such folder"},
  };
  ExpectFailures(cases);
  // The two files are targets of the rows above, so they have to stay until those have run.
  DeleteFileW(crashing.c_str());
  DeleteFileW(text.c_str());
}

// The target is found as show finds it, and the IDL is that of the library whichever way it is named.
TEST(IdlCommand, TargetsAreAClassAFileOrAName) {
  // One class gives two of the three targets: its CLSID and its registered name. Its server is the
  // very file that is named directly, so the three outputs can be compared.
  ScratchClass named;
  named.RegisterServer(Fixture(L"variables.dll"));
  named.RegisterAsControl(L"Scratch Variables Control");
  std::vector<std::string> outputs;
  // The name is spelled in other letter cases than it was registered with, so the match has to
  // ignore case. The literal is made a std::wstring because a braced list in a range-for needs one
  // element type.
  for (const std::wstring& target :
       {Fixture(L"variables.dll"), Braced(named.Clsid()), std::wstring(L"scratch VARIABLES control")}) {
    SCOPED_TRACE(WideToUtf8(target));
    ConsoleRun run = Cli({L"idl", target});
    // ASSERT, because `outputs[0]` is read after the loop and a failed run must not get that far.
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    outputs.push_back(run.out);
  }
  // The line ends on both sides hold the whole line: a longer name or an indent would not match.
  EXPECT_NE(outputs[0].find("\r\nlibrary Variables\r\n"), std::string::npos);
  EXPECT_NE(outputs[0].find("importlib(\"stdole2.tlb\");"), std::string::npos);
  for (const std::string& output : outputs) EXPECT_EQ(output, outputs[0]);
}

// Runs the command twice on one library, to standard output and to a file, and compares the bytes.
TEST(IdlCommand, OutputGoesToTheFileAsItWouldToStandardOutput) {
  ConsoleRun shown = Cli({L"idl", Fixture(L"functions.dll")});
  ASSERT_EQ(shown.exitCode, 0u) << shown.err;
  const std::wstring file = TempFilePath(L"functions", L".idl");
  ConsoleRun written = Cli({L"idl", Fixture(L"functions.dll"), L"--output", file});
  ASSERT_EQ(written.exitCode, 0u) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(FileBytes(file), shown.out);
  DeleteFileW(file.c_str());
}

// Writes a library of its own with letters beyond ASCII in a help string, saves it, and runs `idl`
// on the saved file.
TEST(IdlCommand, TextIsUtf8InLinesEndedWithCrLf) {
  TypeLibWriter writer(L"Umlaute");
  ComPtr<ICreateTypeInfo> sizes = writer.AddType(L"Sizes", TKIND_ENUM);
  // The API takes a pointer without const, hence the cast.
  ASSERT_EQ(sizes->SetDocString(const_cast<LPOLESTR>(L"Gr\u00F6\u00DFen in \u00C4pfeln")), S_OK);
  VARIANT value{};
  value.vt = VT_I4;
  value.lVal = 7;
  TypeLibWriter::AddConstant(sizes.Get(), 0, L"Seven", value);
  // The command reads the library from disk, so it must be saved before the run.
  ASSERT_TRUE(writer.SaveAndLoad());

  ConsoleRun run = Cli({L"idl", writer.Path()});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  // The literal is split after \x9F because a hex escape takes in the hex digits that follow: the
  // "e" of "en" would become part of it. In UTF-8 U+00F6 is C3 B6, U+00DF is C3 9F and U+00C4 is
  // C3 84.
  EXPECT_NE(run.out.find("helpstring(\"Gr\xC3\xB6\xC3\x9F"
                         "en in \xC3\x84pfeln\")"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Seven = 7"), std::string::npos);
  bool crlf = false;
  CrLfLines(run.out, &crlf);
  EXPECT_TRUE(crlf) << "every line ends with CR LF";
}

TEST(IdlCommand, HelpNamesIt) {
  ConsoleRun help = Cli({L"idl", L"--help"});
  EXPECT_EQ(help.exitCode, 0u);
  for (const char* part : {"idl", "ctrlscope-cli idl C:\\Windows\\System32\\stdole2.tlb --output stdole2.idl"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
}
