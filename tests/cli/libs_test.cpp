// `ctrlscope-cli libs`, and a registered library's LIBID as the TARGET of the other commands.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "common/utf8.h"
#include "support/scratch_class.h"

namespace {

// The rows of one LIBID, in the order the program wrote them.
std::vector<nlohmann::json> RowsOf(const nlohmann::json& document, const std::wstring& libid) {
  // LIBIDs are compared as text, in the form the program prints. A library has a row for each
  // version, and one that isn't listed gives an empty vector, so a caller that takes `[0]` relies
  // on the registration being there.
  std::vector<nlohmann::json> rows;
  for (const nlohmann::json& row : document["libraries"])
    if (row["libid"] == WideToUtf8(libid)) rows.push_back(row);
  return rows;
}

// The rows of a text table by their first two cells (a LIBID and a version): each line cut where the header row's columns
// begin, blanks trimmed from the end of each cell; the header row is checked first.
std::map<std::string, std::vector<std::string>> TableRows(const std::vector<std::string>& lines,
                                                          const std::vector<std::string>& headers) {
  std::vector<size_t> starts;
  for (const std::string& header : headers) starts.push_back(lines[0].find(header, starts.empty() ? 0 : starts.back()));
  std::string joined;
  for (size_t i = 0; i < headers.size(); ++i) joined += (i ? " " : "") + headers[i];
  std::string squeezed;
  for (char c : lines[0]) if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
  EXPECT_EQ(squeezed, joined) << lines[0];
  std::map<std::string, std::vector<std::string>> rows;
  for (size_t l = 1; l + 1 < lines.size(); ++l) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < starts.size(); ++i) {
      std::string cell = lines[l].size() > starts[i] ? lines[l].substr(starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::string::npos) : "";
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      cells.push_back(cell);
    }
    rows[cells[0] + " " + cells[1]] = cells;
  }
  return rows;
}

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which the
// bytes of non-ASCII UTF-8 letters are where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Registrations that are right, point nowhere, hold several versions (their order numeric, not
// by text), give each platform its own file, end in a resource index, or crash the loader.
TEST(LibsCommand, RegistrationsAsListedAndChecked) {
  const std::wstring crashing = CorruptedLibrary(64);
  ScratchTypeLib right, nowhere, versions, platforms, indexed, crashes;
  right.Register(L"1.0", L"scratch right", L"win32", Fixture(L"variables.tlb"));
  nowhere.Register(L"1.0", L"scratch nowhere", L"win32", L"C:\\nowhere\\none.tlb");
  versions.Register(L"a.0", L"scratch versions", L"win32", Fixture(L"functions.tlb"));
  versions.Register(L"2.1", L"scratch versions", L"win32", Fixture(L"variables.tlb"));
  platforms.Register(L"1.0", L"scratch platforms", L"win32", Fixture(L"variables.tlb"));
  platforms.Register(L"1.0", L"scratch platforms", L"win64", Fixture(L"functions.tlb"));
  indexed.Register(L"1.0", L"scratch indexed", L"win32", Fixture(L"functions.dll") + L"\\1");
  indexed.Register(L"2.0", L"scratch indexed", L"win32", Fixture(L"functions.dll") + L"\\7");
  crashes.Register(L"1.0", L"scratch crashes", L"win32", crashing);

  nlohmann::json listed = CliJson(L"libs", {}, 0);
  EXPECT_EQ(listed["schema"], 1);
  EXPECT_TRUE(listed["collected"].is_string());
  std::vector<nlohmann::json> rows = RowsOf(listed, right.Text());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "scratch right");
  EXPECT_EQ(rows[0]["version"], (nlohmann::json{{"major", 1}, {"minor", 0}}));
  EXPECT_EQ(rows[0]["lcid"], 0);
  EXPECT_EQ(rows[0]["flags"], 2);
  EXPECT_EQ(rows[0]["win32"]["exists"], true);
  EXPECT_EQ(rows[0]["win32"]["registered"], WideToUtf8(Fixture(L"variables.tlb")));
  EXPECT_TRUE(rows[0]["win64"].is_null());
  EXPECT_FALSE(rows[0].contains("status")) << "unchecked rows have no check's fields";
  EXPECT_EQ(RowsOf(listed, nowhere.Text())[0]["win32"]["exists"], false);
  rows = RowsOf(listed, versions.Text());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["version"]["major"], 2);
  EXPECT_EQ(rows[1]["version"], (nlohmann::json{{"major", 10}, {"minor", 0}}));
  rows = RowsOf(listed, indexed.Text());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["win32"]["exists"], true) << "the file is the path without its resource index";
  EXPECT_EQ(rows[1]["win32"]["exists"], true);

  // Sorted by name, letters in either case: "scratch crashes" before "scratch indexed", ...
  std::vector<std::string> names;
  for (const nlohmann::json& row : listed["libraries"])
    if (Lower(row["name"]).rfind("scratch ", 0) == 0) names.push_back(row["name"]);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); }));

  for (int view : {32, 64}) {
    SCOPED_TRACE(view);
    nlohmann::json checked = CliJson(L"libs", {L"--check", L"--view", std::to_wstring(view)}, 3);
    EXPECT_EQ(checked["view"], view);
    nlohmann::json row = RowsOf(checked, right.Text())[0];
    EXPECT_EQ(row["status"], "ok");
    EXPECT_GT(row["types"], 0);
    EXPECT_EQ(RowsOf(checked, nowhere.Text())[0]["status"], "error");
    rows = RowsOf(checked, indexed.Text());
    EXPECT_EQ(rows[0]["status"], "ok") << "loaded as registered, with its index";
    EXPECT_EQ(rows[1]["status"], "error") << "the file has no library of index 7";
    row = RowsOf(checked, crashes.Text())[0];
    EXPECT_EQ(row["status"], "crashed") << row.dump();
    // A 64-bit process takes win64, a 32-bit one win32 alone: the two files differ in types.
    nlohmann::json both = RowsOf(checked, platforms.Text())[0];
    nlohmann::json only32 = RowsOf(checked, right.Text())[0];
    if (view == 32) EXPECT_EQ(both["types"], only32["types"]);
    else EXPECT_NE(both["types"], only32["types"]);
  }

  // Text: a header row and columns aligned under it, as list's; every line within 120 columns.
  for (bool check : {false, true}) {
    SCOPED_TRACE(check);
    ConsoleRun text = Cli(check ? std::vector<std::wstring>{L"libs", L"--check"} : std::vector<std::wstring>{L"libs"});
    EXPECT_EQ(text.exitCode, check ? 3u : 0u);
    std::vector<std::string> lines = CrLfLines(text.out);
    ASSERT_GT(lines.size(), 2u);
    const std::vector<std::string> headers =
        check ? std::vector<std::string>{"LIBID", "VERSION", "LCID", "STATUS", "FILE", "NAME"}
              : std::vector<std::string>{"LIBID", "VERSION", "LCID", "FILE", "NAME"};
    std::map<std::string, std::vector<std::string>> table = TableRows(lines, headers);
    for (const std::string& line : lines) EXPECT_LE(Utf8ToWide(line).size(), 120u) << line;
    // The file may be shortened in its middle, to leave the name room.
    const size_t fileColumn = headers.size() - 2;
    auto withoutFile = [&](std::vector<std::string> row, const std::string& ending) {
      if (row.size() != headers.size()) return row;
      EXPECT_TRUE(row[fileColumn].ends_with(ending)) << row[fileColumn];
      row[fileColumn] = "";
      return row;
    };
    std::vector<std::string> expected = {WideToUtf8(nowhere.Text()), "1.0", "0", "", "scratch nowhere"};
    if (check) expected.insert(expected.begin() + 3, "error -6");
    EXPECT_EQ(withoutFile(table[WideToUtf8(nowhere.Text()) + " 1.0"], " (missing)"), expected);
    expected = {WideToUtf8(versions.Text()), "a.0", "0", "", "scratch versions"};
    if (check) expected.insert(expected.begin() + 3, "");
    std::vector<std::string> row = withoutFile(table[WideToUtf8(versions.Text()) + " a.0"], ".tlb");
    ASSERT_EQ(row.size(), expected.size());
    if (check) {
      EXPECT_EQ(row[3].rfind("ok ", 0), 0u) << row[3];
      EXPECT_EQ(row[3].substr(row[3].size() - 6), " types") << row[3];
      row[3] = "";
    }
    EXPECT_EQ(row, expected);
    EXPECT_EQ(lines.back().rfind(std::to_string(listed["libraries"].size()) + " libraries" +
                                     (check ? ", " : " (not checked)"),
                                 0),
              0u)
        << lines.back();
  }

  ConsoleRun csv = Cli({L"libs", L"--csv", L"--check"});
  EXPECT_EQ(csv.exitCode, 3u);
  EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
            "libid,version.major,version.minor,lcid,name,flags,helpDir,win32.registered,win32.expanded,win32.exists,"
            "win64.registered,win64.expanded,win64.exists,status,types,code,message");
  EXPECT_NE(csv.out.find(WideToUtf8(versions.Text()) + ",10,0,0,scratch versions,2,,"), std::string::npos);
  DeleteFileW(crashing.c_str());
}

// Both command lines are refused with 2: a view other than 32 or 64, and two output forms at once.
TEST(LibsCommand, UsageErrors) {
  ExpectFailure(Cli({L"libs", L"--view", L"48"}), 2, {"--view takes 32 or 64, not \"48\""});
  ExpectFailure(Cli({L"libs", L"--json", L"--csv"}), 2, {"--json and --csv are two forms of the output"});
}

// A braced LIBID names a registered library for show, idl, dump and compat: its highest version,
// or the one after '#'; a class of the same GUID wins; probe refuses a library.
TEST(LibraryTarget, FormsAndAmbiguities) {
  // Three versions with a purpose each: 1.0 can be asked for by number, a.0 is 10.0 and so the
  // highest, and 2.0 has a file for win64 alone.
  ScratchTypeLib library;
  library.Register(L"1.0", L"scratch target", L"win32", Fixture(L"variables.tlb"));
  library.Register(L"a.0", L"scratch target", L"win32", Fixture(L"functions.tlb"));
  library.Register(L"2.0", L"scratch target", L"win64", Fixture(L"functions.tlb"));
  ScratchClass twin;
  // The library takes the GUID of the class, so the class must be constructed first. Their files
  // differ, which shows whether the class or the library was meant.
  ScratchTypeLib twinLibrary(twin.Clsid());
  twin.RegisterServer(Fixture(L"typetexts.tlb"));
  twinLibrary.Register(L"1.0", L"scratch twin", L"win32", Fixture(L"variables.tlb"));

  // Tells which file a target led to, from the JSON of `show`. After a failed run it gives an
  // empty string and doesn't parse, so the caller's comparison fails as well.
  auto fileOf = [](const std::wstring& target) {
    ConsoleRun run = Cli({L"show", target, L"--json"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    return run.exitCode == 0 ? nlohmann::json::parse(run.out)["file"].get<std::string>() : std::string();
  };
  EXPECT_EQ(fileOf(library.Text()), WideToUtf8(Fixture(L"functions.tlb"))) << "the highest version is a.0";
  EXPECT_EQ(fileOf(library.Text() + L"#1.0"), WideToUtf8(Fixture(L"variables.tlb")));
  // The hexadecimal version is read in either case: "#A.0" finds what was registered as "a.0".
  EXPECT_EQ(fileOf(library.Text() + L"#A.0"), WideToUtf8(Fixture(L"functions.tlb")));
  EXPECT_EQ(fileOf(Braced(twin.Clsid())), WideToUtf8(Fixture(L"typetexts.tlb"))) << "a class wins over a library";
  // A version after the GUID asks for a library, so the class of the same GUID no longer wins.
  EXPECT_EQ(fileOf(Braced(twin.Clsid()) + L"#1.0"), WideToUtf8(Fixture(L"variables.tlb")));

  for (const wchar_t* command : {L"idl", L"dump"}) {
    ConsoleRun run = Cli({command, library.Text() + L"#1.0"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out, "");
  }
  // Version 1.0 is registered with this same file, so compat compares a library with itself and
  // has to end with 0.
  ConsoleRun same = Cli({L"compat", library.Text() + L"#1.0", Fixture(L"variables.tlb")});
  EXPECT_EQ(same.exitCode, 0u) << same.out << same.err;

  // A fresh GUID, so neither a class nor a library is registered under it.
  GUID unknown{};
  ASSERT_EQ(CoCreateGuid(&unknown), S_OK);
  // 2.0 is registered for 64-bit processes alone.
  const bool own32 = sizeof(void*) == 4;
  // Targets that read as a GUID but lead to nothing usable. They end with 1, not with the 2 of a
  // usage error, and a version that isn't a number, "#x", is answered like one that isn't
  // registered.
  struct Case {
    std::vector<std::wstring> arguments;
    std::string said;
  } cases[] = {
      {{L"show", Braced(unknown)}, "no class or type library is registered as " + WideToUtf8(Braced(unknown))},
      {{L"show", library.Text() + L"#3.0"}, "no type library is registered as " + WideToUtf8(library.Text()) + "#3.0"},
      {{L"show", library.Text() + L"#x"}, "no type library is registered as"},
      {{L"idl", Braced(unknown) + L"#1.0"}, "no type library is registered as"},
      {{L"probe", library.Text()}, "is a type library, not a class"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ExpectFailure(Cli(c.arguments), 1, {c.said});
  }
  // The outcome depends on the platform the tests are built for: a 32-bit program finds no file of
  // its own for 2.0, a 64-bit one shows it.
  ConsoleRun only64 = Cli({L"show", library.Text() + L"#2.0"});
  if (own32) ExpectFailure(only64, 1, {"has no file registered for 32-bit processes"});
  else EXPECT_EQ(only64.exitCode, 0u) << only64.err;
}

// find by a whole name, by wildcards in either case, by a parameter's name and by a type's GUID,
// with a library that crashes the loader among those read: one line on standard error for it.
TEST(FindCommand, NamesWildcardsAndGuids) {
  const std::wstring crashing = CorruptedLibrary(64);
  ScratchTypeLib variables, crashes;
  variables.Register(L"1.2", L"scratch find", L"win32", Fixture(L"variables.tlb"));
  crashes.Register(L"1.0", L"scratch find crashes", L"win32", crashing);
  const std::string file = WideToUtf8(Fixture(L"variables.tlb"));

  struct Case {
    std::wstring pattern;
    std::string line;  // one line of standard output
  } cases[] = {
      {L"TopBit", "Variables 1.2  " + file + "  Colours.TopBit"},
      {L"tOPbIT", "Variables 1.2  " + file + "  Colours.TopBit"},
      {L"colou?s", "Variables 1.2  " + file + "  Colours"},
      {L"*Functions", "Variables 1.2  " + file + "  OnlyFunctions"},
      {L"Comp*", "Variables 1.2  " + file + "  OnlyFunctions.Compute"},
      {L"tenLongs", "Variables 1.2  " + file + "  Fields.tenLongs"},
      {L"{3F0E8B20-5A61-4C1E-9D2B-7E4A10C0A003}", "Variables 1.2  " + file + "  Colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.pattern));
    ConsoleRun run = Cli({L"find", c.pattern});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(("\r\n" + run.out).find("\r\n" + c.line + "\r\n"), std::string::npos) << run.out;
    const std::string crashLine = "ctrlscope-cli: " + WideToUtf8(crashing) + ": not read: crashed";
    EXPECT_NE(run.err.find(crashLine), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(crashLine), run.err.rfind(crashLine)) << "one line for it";
    const std::string line = run.err.substr(run.err.find(crashLine), run.err.find("\r\n", run.err.find(crashLine)) - run.err.find(crashLine));
    EXPECT_EQ(line.find(WideToUtf8(crashing)), line.rfind(WideToUtf8(crashing))) << "the path once: " << line;
  }
  // --quiet: the same matches, and the libraries that couldn't be read as a count at the end.
  ConsoleRun loud = Cli({L"find", L"TopBit"}), quiet = Cli({L"find", L"TopBit", L"--quiet"});
  EXPECT_EQ(quiet.exitCode, 0u);
  EXPECT_EQ(quiet.out, loud.out);
  size_t notRead = 0;
  for (const std::string& line : CrLfLines(loud.err)) notRead += line.find(": not read: ") != std::string::npos;
  ASSERT_GT(notRead, 0u) << loud.err;
  EXPECT_EQ(quiet.err, "ctrlscope-cli: " + std::to_string(notRead) + (notRead == 1 ? " library" : " libraries") +
                           " couldn't be read\r\n");
  // Without a wildcard the whole name must match.
  ConsoleRun part = Cli({L"find", L"TopBi"});
  EXPECT_EQ(part.out.find("Colours.TopBit"), std::string::npos) << part.out;

  // Nothing found says so; an empty pattern is a usage error.
  ConsoleRun none = Cli({L"find", L"NoSuchNameAnywhere42", L"--quiet"});
  EXPECT_EQ(none.exitCode, 1u);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("ctrlscope-cli: nothing matches \"NoSuchNameAnywhere42\" in the "), std::string::npos) << none.err;
  ExpectFailure(Cli({L"find"}), 2, {"find needs PATTERN"});
  ExpectFailure(Cli({L"find", L""}), 2, {"find's PATTERN is empty", "Run ctrlscope-cli find --help"});

  ConsoleRun json = Cli({L"find", L"TopBit", L"--json"});
  ASSERT_EQ(json.exitCode, 0u) << json.err;
  nlohmann::json document = nlohmann::json::parse(json.out);
  nlohmann::json expected = {{"library", {{"name", "Variables"}, {"version", {{"major", 1}, {"minor", 2}}}, {"file", file}}},
                             {"type", "Colours"},
                             {"member", "TopBit"},
                             {"parameter", nullptr}};
  EXPECT_NE(std::find(document["matches"].begin(), document["matches"].end(), expected), document["matches"].end())
      << document.dump();
  bool unread = false;
  for (const nlohmann::json& entry : document["unread"]) unread |= entry["file"] == WideToUtf8(crashing);
  EXPECT_TRUE(unread) << document["unread"].dump();
  DeleteFileW(crashing.c_str());
}

// A file of the other view's system folder, which this process opens as SysWOW64 (or Sysnative),
// is named as the registry holds it: the script control's server, which every prefix has.
TEST(FindCommand, NamesTheOtherViewsFileAsTheRegistryHoldsIt) {
  const wchar_t* otherView = sizeof(void*) == 8 ? L"32" : L"64";
  auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
  };
  ConsoleRun run = Cli({L"find", L"IScriptControl", L"--view", otherView});
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  const std::vector<std::string> lines = CrLfLines(run.out);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_NE(folded(line).find("  c:\\windows\\system32\\msscript.ocx  "), std::string::npos) << line;
    EXPECT_EQ(folded(line).find("syswow64"), std::string::npos) << line;
    EXPECT_EQ(folded(line).find("sysnative"), std::string::npos) << line;
  }
  ConsoleRun json = Cli({L"find", L"IScriptControl", L"--view", otherView, L"--json"});
  ASSERT_EQ(json.exitCode, 0u) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_FALSE(document["matches"].empty());
  for (const nlohmann::json& match : document["matches"])
    EXPECT_EQ(folded(match["library"]["file"]), "c:\\windows\\system32\\msscript.ocx") << match.dump();
}

// Sweeps in parallel give what one sweep gives, in the same order, a library that crashes the
// loader among them (the slice that meets it goes on with a new worker).
TEST(SweepJobs, OutputIsTheSameForOneJobAndMany) {
  const std::wstring crashing = CorruptedLibrary(64);
  // The crashing file is registered as a library and, below, as a control's server. That way
  // `list`, `libs` and `find` all meet it in their sweeps.
  ScratchTypeLib crashes, right;
  crashes.Register(L"1.0", L"scratch jobs crashes", L"win32", crashing);
  right.Register(L"1.0", L"scratch jobs right", L"win32", Fixture(L"variables.tlb"));
  ScratchClass control;
  control.RegisterServer(Fixture(L"functions.dll"));
  control.RegisterAsControl(L"Scratch Jobs Control");
  ScratchClass crashingControl;
  crashingControl.RegisterServer(crashing);
  crashingControl.RegisterAsControl(L"Scratch Jobs Crashing Control");

  // Drops the one field that isn't compared. What remains must be equal, and JSON arrays compare
  // in order, so rows in another sequence fail.
  auto withoutCollected = [](const std::string& out) {
    nlohmann::json document = nlohmann::json::parse(out);
    document.erase("collected");
    return document;
  };
  const std::vector<std::vector<std::wstring>> commands = {
      {L"list", L"--check", L"--json"}, {L"libs", L"--check", L"--json"}, {L"find", L"*o*", L"--json"}};
  for (const std::vector<std::wstring>& command : commands) {
    SCOPED_TRACE(WideToUtf8(command[0]));
    // Two copies of one command that differ in the number of jobs alone.
    std::vector<std::wstring> one = command, many = command;
    one.insert(one.end(), {L"--jobs", L"1"});
    many.insert(many.end(), {L"--jobs", L"5"});
    ConsoleRun a = Cli(one), b = Cli(many);
    ASSERT_TRUE(a.finished && b.finished);
    EXPECT_EQ(a.exitCode, b.exitCode);
    EXPECT_EQ(a.err, b.err) << "no progress to a pipe, and the same failures";
    EXPECT_EQ(withoutCollected(a.out), withoutCollected(b.out));
    // Searches for the file name without its folder, because JSON writes each backslash of a path
    // as two and the full path would not be found in the raw text.
    EXPECT_NE(a.out.find(WideToUtf8(crashing.substr(crashing.find_last_of(L'\\') + 1))), std::string::npos)
        << "the crashing library is among them";
  }
  // Zero jobs could do no work, and the command line is refused with 2.
  ExpectFailure(Cli({L"list", L"--check", L"--jobs", L"0"}), 2, {"--jobs"});
  DeleteFileW(crashing.c_str());
}

// Workers that walk the catalogue themselves, one slice each, take every item of the walk once
// between them; slice words that don't read end the worker with 2 before it reads anything.
// (find's workers walk the same way, but a library of the prefix crashes the loader on their
// walk: OutputIsTheSameForOneJobAndMany holds their slices to one job's output.)
TEST(SweepJobs, SlicesOfAWalkShareItsItemsOut) {
  ScratchClass control;
  control.RegisterServer(Fixture(L"functions.dll"));
  control.RegisterAsControl(L"Scratch Slices Control");
  const std::wstring view = sizeof(void*) == 8 ? L"64" : L"32";
  // Collects what follows "start " up to the line feed: "start {X}" gives "{X}", the 6 being the
  // length of "start ". The keys are sorted because the slices together bring them in another
  // order than the whole walk.
  auto started = [](const std::string& out) {
    std::vector<std::string> keys;
    for (size_t at = out.find("start "); at != std::string::npos; at = out.find("start ", at + 1))
      keys.push_back(out.substr(at + 6, out.find('\n', at) - at - 6));
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  const std::vector<std::wstring> command = {L"worker", L"check", view};
  ConsoleRun whole = Cli(command);
  ASSERT_EQ(whole.exitCode, 0u) << whole.err;
  const std::vector<std::string> all = started(whole.out);
  // Shows that the walk reaches the class registered here, so the comparison below isn't one of
  // two empty lists.
  EXPECT_NE(std::find(all.begin(), all.end(), WideToUtf8(Braced(control.Clsid()))), all.end()) << whole.out;
  std::vector<std::string> shared;
  // The words are the slice's number, counted from 0, and how many slices there are.
  for (const wchar_t* slice : {L"0", L"1", L"2"}) {
    std::vector<std::wstring> sliced = command;
    sliced.insert(sliced.end(), {L"slice", slice, L"3"});
    ConsoleRun part = Cli(sliced);
    ASSERT_EQ(part.exitCode, 0u) << part.err;
    const std::vector<std::string> keys = started(part.out);
    // A worker that ignored its slice words would walk everything and fail here.
    EXPECT_LT(keys.size(), all.size()) << "a slice takes a part";
    shared.insert(shared.end(), keys.begin(), keys.end());
  }
  std::sort(shared.begin(), shared.end());
  // Both lists are sorted and keep repeats, so an item taken by two slices or by none makes them
  // differ.
  EXPECT_EQ(shared, all);

  // In turn: a number equal to the count, a count of 0, a number that isn't one, a missing count,
  // another word for "slice", a word too many, and the first of these again for `find`, whose
  // pattern comes before the slice.
  const std::vector<std::vector<std::wstring>> wrongs = {
      {L"check", view, L"slice", L"3", L"3"}, {L"check", view, L"slice", L"0", L"0"},
      {L"check", view, L"slice", L"x", L"2"}, {L"check", view, L"slice", L"1"},
      {L"check", view, L"part", L"0", L"2"},  {L"check", view, L"slice", L"0", L"2", L"more"},
      {L"find", view, L"x", L"slice", L"2", L"2"}};
  // Taken by value, because "worker" is put in front of the words and the list itself is const.
  for (std::vector<std::wstring> wrong : wrongs) {
    wrong.insert(wrong.begin(), L"worker");
    std::wstring said;
    for (const std::wstring& word : wrong) said += word + L" ";
    ConsoleRun refused = Cli(wrong);
    EXPECT_EQ(refused.exitCode, 2u) << WideToUtf8(said);
    // Empty output shows that the worker stopped before it announced an item.
    EXPECT_EQ(refused.out, "");
  }
}
