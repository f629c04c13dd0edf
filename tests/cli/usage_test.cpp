// The console program's usage errors and help in its own words: each mistake said with what
// was meant, the exit code of a usage error, and each command's help of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/command_line/command_table.h"
#include "common/utf8.h"

namespace {

// The first line that standard error says, after the program's name.
std::string FirstLine(const std::string& err) {
  // Without a line end, find gives npos and substr keeps the whole text, so empty input gives an
  // empty line.
  std::string line = err.substr(0, err.find("\r\n"));
  const std::string prefix = "ctrlscope-cli: ";
  // A line without the prefix is returned unchanged, so a failed comparison shows what was really
  // written.
  return line.starts_with(prefix) ? line.substr(prefix.size()) : line;
}

wchar_t* SystemFolder() {
  // Static, so that the returned pointer stays valid after the call. Later calls write the same
  // path into the same buffer.
  static wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

}  // namespace

TEST(UsageErrors, SayWhatWasMeant) {
  const std::wstring library = Fixture(L"variables.tlb");
  const std::string folder = WideToUtf8(SystemFolder());
  const std::string unknown =
      "unknown command \"frobnicate\"; the commands are show, idl, dump, list, libs, find, probe, doctor, diff, compat, "
      "harvest, manifest, report";
  const struct {
    std::vector<std::wstring> arguments;
    DWORD exitCode;
    std::string said;
  } cases[] = {
      {{L"lst"}, 2, "unknown command \"lst\"; did you mean \"list\"?"},
      {{L"SHOW", library}, 2, "unknown command \"SHOW\"; did you mean \"show\"?"},
      {{L"frobnicate"}, 2, unknown},
      {{L"--vresion"}, 2, "unknown option \"--vresion\"; did you mean \"--version\"?"},
      {{L"list", L"--josn"}, 2, "list has no option \"--josn\"; did you mean \"--json\"?"},
      {{L"list", L"--chek"}, 2, "list has no option \"--chek\"; did you mean \"--check\"?"},
      {{L"show", L"--foo"}, 2, "show has no option \"--foo\"; its options are --reports, --json"},
      {{L"show", L"--foo", library}, 2, "show has no option \"--foo\"; its options are --reports, --json"},
      {{L"list", L"--view", L"x86"}, 2, "--view takes 32 or 64, not \"x86\""},
      {{L"list", L"--view", L""}, 2, "--view takes 32 or 64, not \"\""},
      {{L"list", L"--view="}, 2, "--view takes 32 or 64, not \"\""},
      {{L"list", L"--view", L"0x20"}, 2, "--view takes 32 or 64, not \"0x20\""},
      {{L"list", L"--view=032"}, 2, "--view takes 32 or 64, not \"032\""},
      {{L"list", L"--view"}, 2, "--view takes 32 or 64"},
      {{L"list", L"--timeout", L"5"}, 2, "--timeout is how long --probe waits for each instance: give it with --probe"},
      {{L"list", L"--probe", L"--timeout", L"-1"}, 2, "--timeout takes a positive number of seconds, not \"-1\""},
      {{L"list", L"--csv", L"--json"}, 2, "--json and --csv are two forms of the output: give one"},
      {{L"list", L"--json=yes"}, 2, "--json takes no value"},
      {{L"list", L"extra"},
       2,
       "\"extra\" is one argument too many: ctrlscope-cli list [--check] [--probe [--timeout SECONDS]] [--json | "
       "--csv] [--view 32|64] [--jobs N] [--quiet]"},
      {{L"show"}, 2, "show needs TARGET: ctrlscope-cli show TARGET [--reports] [--json]"},
      {{L"diff", L"a.json"}, 2, "diff needs AFTER: ctrlscope-cli diff BEFORE AFTER [--json]"},
      {{L"show", library, L"again"},
       2,
       "\"again\" is one argument too many: ctrlscope-cli show TARGET [--reports] [--json]"},
      {{L"idl", library, L"--output", L""}, 2, "--output takes a file name, not \"\""},
      {{L"dump", library, L"--output="}, 2, "--output takes a file name, not \"\""},
      {{L"show", SystemFolder()}, 1, "\"" + folder + "\" is a folder: name a library file in it, a CLSID or a control"},
      {{L"probe", SystemFolder()},
       1,
       "\"" + folder + "\" is a folder: name a library file in it, a CLSID or a control"},
      {{L"--help", L"lst"}, 2, "unknown command \"lst\"; did you mean \"list\"?"},
      {{L"/?", L"lst"}, 2, "unknown command \"lst\"; did you mean \"list\"?"},
      {{L"--help", L"frobnicate"}, 2, unknown},
      {{L"find", L""}, 2, "find's PATTERN is empty: give a name, a name with * and ? in it, or a braced GUID"},
      {{}, 2, "a command is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ConsoleRun run = Cli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FirstLine(run.err), c.said);
  }
}

// "--" ends the options: what follows is an argument, even when it begins with a dash.
TEST(UsageErrors, ArgumentsAfterTwoDashesAreNoOptions) {
  ConsoleRun run = Cli({L"show", L"--", L"--no-such-control"});
  // Exit code 1, not 2: the text was looked up as a name and not found, instead of being refused
  // as an unknown option.
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(FirstLine(run.err), "no control, class or file is named \"--no-such-control\"");
}

TEST(Help, EachCommandHasItsOwn) {
  ConsoleRun program = Cli({L"/?"});
  EXPECT_EQ(program.exitCode, 0u);
  EXPECT_EQ(program.out, Cli({L"--help"}).out);
  for (const Command* declared : Commands()) {
    if (declared->traits & kHidden) continue;
    const CommandHelp& command = declared->help;
    SCOPED_TRACE(command.name);
    EXPECT_NE(program.out.find(std::string("  ") + command.name), std::string::npos);
    const std::wstring name = Utf8ToWide(command.name);
    ConsoleRun help = Cli({name, L"--help"});
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: ctrlscope-cli ") + command.usage + "\r\n")) << help.out;
    EXPECT_EQ(Cli({name, L"/?"}).out, help.out);
    EXPECT_EQ(Cli({name, L"-h"}).out, help.out);
    // Help first, then the command: the same help.
    for (const wchar_t* asked : {L"--help", L"/?", L"-h"}) {
      ConsoleRun first = Cli({asked, name});
      EXPECT_EQ(first.exitCode, 0u) << WideToUtf8(asked);
      EXPECT_EQ(first.out, help.out) << WideToUtf8(asked);
    }
    // Its own paragraphs, none of another's.
    const bool namesLibraries = std::string(command.options).find("TARGET") != std::string::npos;
    EXPECT_EQ(help.out.find("TARGET is taken in this order") != std::string::npos, namesLibraries);
    for (const Command* other : Commands()) {
      if (other == declared || other->traits & kHidden) continue;
      EXPECT_EQ(help.out.find(std::string("ctrlscope-cli ") + other->help.name + " "), std::string::npos)
          << other->help.name;
    }
  }
}
