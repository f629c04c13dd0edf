// `ctrlscope-cli list`: every control, with what --check finds, in text, CSV and JSON.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "demo_controls.h"
#include "driver/program.h"
#include "support/scratch_class.h"
#include "support/scratch_key.h"

namespace {

// Rows are copied out of the document under their "clsid" text, so a CLSID listed twice keeps just
// its last row. That is why the tests compare row counts on the "controls" array, not on this map.
std::map<std::string, nlohmann::json> ByClsid(const nlohmann::json& document) {
  std::map<std::string, nlohmann::json> rows;
  for (const nlohmann::json& row : document["controls"]) rows[row["clsid"]] = row;
  return rows;
}

// RFC 4180 read back: fields split at commas outside quotes, doubled quotes made single.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Starting with one record that holds one empty field keeps `records.back().back()` valid from
  // the first character on. Empty text therefore comes back as a single record with a single empty
  // field.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The reference is taken anew for each character, because adding a field or a record can move
    // the strings and leave an older reference dangling.
    std::string& field = records.back().back();
    if (quoted) {
      // The pair must be tested before the closing quote. In `"a ""b"""` the first quote of each
      // pair adds one quote to the field and `++i` skips its partner; the quote left over at the
      // end closes the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      // A record is opened only when text follows the line break, so the final CRLF adds no empty
      // record and the count stays at the header plus one per control. A CR or LF standing alone
      // is kept as field content.
      if (i + 1 < text.size()) records.emplace_back(1);
    } else {
      field += c;
    }
  }
  return records;
}

// What a CSV field holds for a JSON value: a string as it is, null as nothing, a list of words
// joined by "; ", anything else as JSON text.
std::string CsvText(const nlohmann::json& value) {
  // Null and the empty string both become an empty field, so the comparison with the CSV can't
  // tell them apart.
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string joined;
    // The separator goes before an item once something has been joined: "a" and "b" give "a; b",
    // and an empty list gives an empty field.
    for (const nlohmann::json& item : value) joined += (joined.empty() ? "" : "; ") + item.get<std::string>();
    return joined;
  }
  // Numbers and booleans take this path, so a code of -6 is expected as `-6`, without quotes.
  return value.dump();
}

}  // namespace

TEST(ListCommand, DemoControlsWithTheStatusesTheirFaultsGive) {
  ScratchClass expanded;
  // The value is stored unexpanded, so that "server" and "serverExpanded" have to differ for this
  // row.
  expanded.RegisterServer(L"%SystemRoot%\\System32\\stdole2.tlb", REG_EXPAND_SZ);
  expanded.RegisterAsControl(L"Scratch Expanded Control");

  nlohmann::json checked = CliJson(L"list", {L"--check"}, 3);  // the plain control has no library
  EXPECT_EQ(checked["schema"], 1);
  // The expected word comes from the pointer size of the test itself, so the test and the console
  // program have to be built for the same architecture.
  EXPECT_EQ(checked["architecture"], sizeof(void*) == 8 ? "x64" : "x86");
  std::map<std::string, nlohmann::json> rows = ByClsid(checked);
  struct Expected {
    const CLSID* clsid;
    const char* status;
    // These are JSON values rather than C++ numbers and strings, so one comparison serves both a
    // real value such as -6 and the null expected where there is nothing to report.
    nlohmann::json code, message, types;
  } expected[] = {
      {&CLSID_GalleryControl, "ok", nullptr, nullptr, 16},
      {&CLSID_DemoPlain, "error", -6, "Could not load library", nullptr},
      {&CLSID_BrokenDemo, "ok", nullptr, nullptr, 2},
      {&CLSID_QueryRecorder, "ok", nullptr, nullptr, 5},
  };
  for (const Expected& e : expected) {
    const std::string clsid = WideToUtf8(Braced(*e.clsid));
    SCOPED_TRACE(clsid);
    // The assertion has to come before the lookup: `rows[clsid]` would insert a null value for a
    // missing control, and the lookups by field name below need an object.
    ASSERT_EQ(rows.count(clsid), 1u);
    const nlohmann::json& row = rows[clsid];
    EXPECT_EQ(row["status"], e.status);
    EXPECT_EQ(row["code"], e.code);
    EXPECT_EQ(row["message"], e.message);
    EXPECT_EQ(row["types"], e.types);
  }
  const DemoControl& gallery = kDemoControls[0];
  const std::string galleryServer = WideToUtf8(std::wstring(kDemoFolder) + L"demo_gallery.dll");
  // This path holds no environment variable, so the stored and the expanded form must be equal.
  EXPECT_EQ(rows[WideToUtf8(Braced(*gallery.clsid))]["server"], galleryServer);
  EXPECT_EQ(rows[WideToUtf8(Braced(*gallery.clsid))]["serverExpanded"], galleryServer);
  EXPECT_EQ(rows[WideToUtf8(Braced(*gallery.clsid))]["name"], "Demo Gallery Control");
  EXPECT_EQ(rows[WideToUtf8(Braced(CLSID_QueryRecorder))]["name"], WideToUtf8(kDemoRecorderName)) << "UTF-8 from the code page";

  const nlohmann::json& scratch = rows[WideToUtf8(Braced(expanded.Clsid()))];
  wchar_t system[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%SystemRoot%\\System32\\stdole2.tlb", system, MAX_PATH);
  EXPECT_EQ(scratch["server"], "%SystemRoot%\\System32\\stdole2.tlb");
  EXPECT_EQ(scratch["serverExpanded"], WideToUtf8(system));
  EXPECT_EQ(scratch["status"], "ok");

  // Unchecked, the same controls in the same order, and the exit code 0.
  nlohmann::json unchecked = CliJson(L"list", {}, 0);
  // Equal sizes are asserted first because the loop uses the same index in both arrays. Comparing
  // CLSIDs position by position is what proves that --check leaves the order alone.
  ASSERT_EQ(unchecked["controls"].size(), checked["controls"].size());
  for (size_t i = 0; i < unchecked["controls"].size(); ++i) {
    const nlohmann::json& row = unchecked["controls"][i];
    EXPECT_EQ(row["clsid"], checked["controls"][i]["clsid"]);
    EXPECT_EQ(row["status"], "unchecked");
    EXPECT_TRUE(row["code"].is_null() && row["message"].is_null() && row["types"].is_null());
  }
}

TEST(ListCommand, NameOrderWithTiesByClsid) {
  ScratchClass twins[3];
  for (ScratchClass& twin : twins) {
    // An unchecked list doesn't fail over a missing server, so these classes can do without one
    // and the run below still ends with 0.
    twin.RegisterWithoutServer();
    twin.RegisterAsControl(L"_Scratch Twin");
  }
  ScratchClass upper;
  upper.RegisterWithoutServer();
  upper.RegisterAsControl(L"_SCRATCH TWIN");  // the same name under the dialog's folding
  nlohmann::json document = CliJson(L"list", {}, 0);
  // The CLSIDs are collected in the order of the listing, with both spellings together. Breaking
  // ties by letter case instead would set the upper-case twin apart from the other three, wherever
  // its CLSID belongs.
  std::vector<std::string> tied;
  for (const nlohmann::json& row : document["controls"])
    if (row["name"] == "_Scratch Twin" || row["name"] == "_SCRATCH TWIN") tied.push_back(row["clsid"]);
  // Without the count, a listing that lost the twins would pass the next check, since an empty
  // vector counts as sorted.
  ASSERT_EQ(tied.size(), 4u);
  EXPECT_TRUE(std::is_sorted(tied.begin(), tied.end())) << "equal names go by CLSID";
  // An underscore sorts before every letter: the twins come before the demo gallery.
  std::vector<std::string> order;
  for (const nlohmann::json& row : document["controls"]) order.push_back(row["name"]);
  auto gallery = std::find(order.begin(), order.end(), "Demo Gallery Control");
  auto twin = std::find(order.begin(), order.end(), "_Scratch Twin");
  auto broken = std::find(order.begin(), order.end(), "_Broken Demo Control");
  // Asserting the gallery alone is enough. A missing twin or broken control gives `end()`, which
  // can't be less than a position inside the vector, so one of the comparisons below fails.
  ASSERT_NE(gallery, order.end());
  EXPECT_LT(broken, twin);
  EXPECT_LT(twin, gallery);
}

TEST(ListCommand, CsvAndTextHoldTheSameRowsAsJson) {
  ScratchClass awkward;
  // A comma and quotes in both the path and the name put the quoting to work in more than one
  // column.
  awkward.RegisterServer(L"C:\\odd, \"quoted\" path\\x.dll");
  awkward.RegisterAsControl(L"Comma, \"Quoted\" Control");
  nlohmann::json document = CliJson(L"list", {}, 0);
  const nlohmann::json& controls = document["controls"];

  ConsoleRun csv = Cli({L"list", L"--csv"});
  ASSERT_EQ(csv.exitCode, 0u) << csv.err;
  std::vector<std::vector<std::string>> records = ParseCsv(csv.out);
  // Each title is also the key of the JSON field it is compared with, so a new column needs the
  // same name in both outputs and its place in this list.
  const std::vector<std::string> header = {
      "clsid",          "name",           "server",  "serverExpanded",   "threadingModel",      "progId",
      "progIdMatches",  "serverExists",   "serverMachine", "bitnessMatches", "killBit",       "safeForScripting",
      "safeForInitializing", "status",    "code",    "platformCode",     "message",             "types",
      "missingDependencies", "typeLibRegistered", "officeKillBit", "hive", "objectSafety",  "problems"};
  ASSERT_EQ(records.size(), controls.size() + 1);
  EXPECT_EQ(records[0], header);
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t f = 0; f < header.size(); ++f) EXPECT_EQ(records[i + 1][f], CsvText(controls[i][header[f]])) << i << " " << header[f];
  // ParseCsv undoes the quoting, so the raw text is searched as well: the name has to appear in
  // outer quotes with its inner quotes doubled.
  EXPECT_NE(csv.out.find("\"Comma, \"\"Quoted\"\" Control\""), std::string::npos) << "quoted where needed";

  ConsoleRun text = Cli({L"list"});
  ASSERT_EQ(text.exitCode, 0u) << text.err;
  bool crlf = false;
  std::vector<std::string> lines = CrLfLines(text.out, &crlf);
  EXPECT_TRUE(crlf);
  // The two extra lines are the headings at the top and the totals at the bottom, which is why
  // control `i` is on line `i + 1`.
  ASSERT_EQ(lines.size(), controls.size() + 2);
  EXPECT_EQ(lines[0].substr(0, 5), "CLSID");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "NAME");
  size_t failed = 0;
  for (size_t i = 0; i < controls.size(); ++i) {
    const std::string clsid = controls[i]["clsid"], name = controls[i]["name"];
    const std::string& line = lines[i + 1];
    // A CLSID in braces is 38 characters long: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(line.substr(0, 38), clsid);
    EXPECT_EQ(line.substr(line.size() - name.size()), name) << "the name comes last";
    EXPECT_LE(line.size(), 120u) << line;
    // The failures are counted from the JSON rows, so the totals line is held to the other format
    // and not to a fixed number.
    if (!controls[i]["problems"].empty()) ++failed;
  }
  // `rfind` with position 0 tests for a prefix. With 6 controls of which 1 has problems, the line
  // must begin "6 controls: 5 ok, 1 failed (libraries not checked), "; what follows is left open.
  EXPECT_EQ(lines.back().rfind(std::to_string(controls.size()) + " controls: " +
                                   std::to_string(controls.size() - failed) + " ok, " + std::to_string(failed) +
                                   " failed (libraries not checked), ",
                               0),
            0u)
      << lines.back();
}

// Columns on the screen: one for each character of the UTF-8 text.
size_t Columns(const std::string& line) {
  return std::count_if(line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Rows with many problems and a long name: every line of the text stays within 120 columns, the
// problems joined by ", " and, past their column's width, the first ones followed by a count.
TEST(ListCommand, TextLinesFitTheirWidthWhateverTheProblems) {
  GUID unregistered{};
  ASSERT_EQ(CoCreateGuid(&unregistered), S_OK);
  ScratchClass many, two, other;
  many.RegisterServer(L"C:\\nowhere at all\\a folder with a long name\\and another one below it\\gone.dll");
  many.RegisterAsControl(L"Scratch Many Problems Control, Named At Such Length That It Must Be Cut");
  many.SetValue(nullptr, L"Ctrlscope.Scratch.ManyProblems", L"ProgID");
  many.SetValue(nullptr, Braced(unregistered), L"TypeLib");
  other.RegisterWithoutServer();
  ScratchProgId elsewhere(L"Ctrlscope.Scratch.ManyProblems", other.Clsid());
  // The other architecture's build of a fixture: a server that this bitness can't load.
  two.RegisterServer(BesideThisProgram(sizeof(void*) == 8 ? L"..\\i686\\fixtures\\variables.dll"
                                                          : L"..\\x86_64\\fixtures\\variables.dll"));
  two.RegisterAsControl(L"Scratch Two Problems Control");
  two.SetValue(nullptr, L"Ctrlscope.Scratch.TwoProblems", L"ProgID");
  ScratchProgId twoElsewhere(L"Ctrlscope.Scratch.TwoProblems", other.Clsid());

  ConsoleRun text = Cli({L"list", L"--check"});
  ASSERT_EQ(text.exitCode, 3u) << text.err;
  std::vector<std::string> lines = CrLfLines(text.out);
  ASSERT_GT(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_LE(Columns(line), 120u) << line;
  const size_t problems = lines[0].find("PROBLEMS");
  ASSERT_NE(problems, std::string::npos) << lines[0];
  auto cellOf = [&](const ScratchClass& scratch) {
    for (const std::string& line : lines)
      if (line.rfind(WideToUtf8(Braced(scratch.Clsid())), 0) == 0)
        return line.substr(problems, line.find("  ", problems) - problems);
    return std::string("(no line)");
  };
  EXPECT_EQ(cellOf(many), "server missing +3");
  EXPECT_EQ(cellOf(two), "bitness, progid");

  nlohmann::json document = CliJson(L"list", {L"--check"}, 3);
  std::map<std::string, nlohmann::json> rows = ByClsid(document);
  EXPECT_EQ(rows[WideToUtf8(Braced(many.Clsid()))]["problems"],
            (nlohmann::json{"server missing", "progid", "library", "typelib registration"}))
      << "the JSON holds every one";
}

// A sweep finishes past libraries that crash the platform's loader or make it ask for ever more
// memory: their rows say so, and every other row is as it would be.
TEST(ListCommand, CheckSurvivesLibrariesThatCrashOrRunAway) {
  const std::wstring crashing = CorruptedLibrary(64), runaway = CorruptedLibrary(252);
  // Two classes share the crashing file, so the sweep has to get past a crash more than once and
  // still give each class its own row.
  ScratchClass crashers[2], runner;
  for (ScratchClass& crasher : crashers) {
    crasher.RegisterServer(crashing);
    crasher.RegisterAsControl(L"Scratch Crashing Library");
  }
  runner.RegisterServer(runaway);
  runner.RegisterAsControl(L"Scratch Runaway Library");

  // Without the test rig's setting that keeps the platform's debugger away: nothing may wait
  // for a click.
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"mscoree,mshtml=");
  nlohmann::json document = CliJson(L"list", {L"--check"}, 3);
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d");

  std::map<std::string, nlohmann::json> rows = ByClsid(document);
  for (ScratchClass& crasher : crashers) {
    const nlohmann::json& row = rows[WideToUtf8(Braced(crasher.Clsid()))];
    EXPECT_EQ(row["status"], "crashed") << row.dump();
    // A crash returns no error code, so "code" is null and the exception is named in the message
    // instead.
    EXPECT_NE(row["message"].get<std::string>().find("exception 0x"), std::string::npos) << row.dump();
    EXPECT_TRUE(row["code"].is_null());
  }
  // Either ending is accepted for the runaway library; what matters is that it has a row and the
  // sweep goes on.
  const std::string runStatus = rows[WideToUtf8(Braced(runner.Clsid()))]["status"];
  EXPECT_TRUE(runStatus == "hung" || runStatus == "crashed") << runStatus;
  // The demo controls must give the same results as in a sweep without the bad libraries: 16 types
  // for the gallery and -6 for the plain control.
  EXPECT_EQ(rows[WideToUtf8(Braced(CLSID_GalleryControl))]["status"], "ok");
  EXPECT_EQ(rows[WideToUtf8(Braced(CLSID_GalleryControl))]["types"], 16);
  EXPECT_EQ(rows[WideToUtf8(Braced(CLSID_DemoPlain))]["code"], -6);
  // The unchecked list opens no library, so its length is the measure for the sweep.
  EXPECT_EQ(document["controls"].size(), CliJson(L"list", {}, 0)["controls"].size()) << "no row is lost";
  DeleteFileW(crashing.c_str());
  DeleteFileW(runaway.c_str());
}

// The worker that starts before the catalogue is read reports a crash as any other worker does,
// whether it is the one sweep (--jobs 1) or one of several.
TEST(ListCommand, ACrashIsCrashedWithOneJobOrMany) {
  const std::wstring crashing = CorruptedLibrary(64);
  ScratchClass crasher;
  crasher.RegisterServer(crashing);
  crasher.RegisterAsControl(L"Scratch Crashing Library");
  // As a user's prefix has it: a crash that nothing ends would wait in the platform's debugger.
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"mscoree,mshtml=");
  for (const wchar_t* jobs : {L"1", L"2"}) {
    SCOPED_TRACE(testing::Message() << "--jobs " << WideToUtf8(jobs));
    std::map<std::string, nlohmann::json> rows = ByClsid(CliJson(L"list", {L"--check", L"--jobs", jobs}, 3));
    const nlohmann::json& row = rows[WideToUtf8(Braced(crasher.Clsid()))];
    EXPECT_EQ(row["status"], "crashed") << row.dump();
    EXPECT_NE(row.value("message", "").find("exception 0x"), std::string::npos) << row.dump();
    EXPECT_EQ(rows[WideToUtf8(Braced(CLSID_GalleryControl))]["status"], "ok");
  }
  SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"mscoree,mshtml=;winedbg.exe=d");
  DeleteFileW(crashing.c_str());
}

// In the crowded copy of the prefix: every one of its controls, far past the dialog's 600.
TEST(CrowdedList, ListsEveryControl) {
  // `size` goes in as the room in `crowd`. A missing value, or one that isn't a DWORD, makes the
  // call fail and the test is skipped.
  DWORD crowd = 0, size = sizeof crowd;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\ctrlscope-tests", "CrowdedControls", RRF_RT_REG_DWORD, nullptr, &crowd,
                   &size) != ERROR_SUCCESS)
    GTEST_SKIP() << "runs in the crowded prefix only";
  nlohmann::json document = CliJson(L"list", {L"--check"}, 3);
  const nlohmann::json& controls = document["controls"];
  // The sum is the named crowd, its one nameless member and the demo controls. It is a lower
  // bound, as the prefix may hold other controls too.
  EXPECT_GE(controls.size(), crowd + 1 + std::size(kDemoControls));
  size_t crowdRows = 0, unnamed = 0;
  std::set<int> typeCounts;
  for (const nlohmann::json& row : controls) {
    const std::string clsid = row["clsid"];
    if (clsid.rfind("{C0C0C0C0-", 0) != 0) continue;
    ++crowdRows;
    if (row["name"] != "<none>") {
      // Each of the crowd is served by the same library.
      EXPECT_EQ(row["status"], "ok") << clsid;
      typeCounts.insert(row["types"].get<int>());
      continue;
    }
    // The one without a name has no server either: the dialog's message for it.
    ++unnamed;
    EXPECT_EQ(row["code"], -5) << clsid;
    EXPECT_EQ(row["message"], "Could not retrieve control's filename [No InprocServer32?]") << clsid;
  }
  EXPECT_EQ(crowdRows, crowd + 1);
  EXPECT_EQ(unnamed, 1u);
  // Sharing one library means sharing one type count, so the set ends with one member. It would be
  // empty if no named row had been seen.
  EXPECT_EQ(typeCounts.size(), 1u);
}
