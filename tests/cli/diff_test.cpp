// `ctrlscope-cli diff`: two saved lists compared, what counts as a change, and the exit codes of
// diff tools (0 equal, 1 different, 2 trouble).
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/fixtures.h"
#include "support/foreign_folder.h"
#include "support/scratch_class.h"

namespace {

// A file in the temporary folder that holds the bytes; removed on destruction.
class SavedFile {
 public:
  // The bytes go to the file untouched, which the tests need for byte order marks, UTF-16 and text
  // that is cut short. The file is closed when the constructor returns, so the program can open it
  // at once.
  explicit SavedFile(const std::string& bytes) : path_(TempFilePath(L"list", L".json")) {
    std::ofstream(std::filesystem::path(path_), std::ios::binary) << bytes;
  }
  ~SavedFile() { DeleteFileW(path_.c_str()); }
  SavedFile(const SavedFile&) = delete;
  SavedFile& operator=(const SavedFile&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// Only the end of the run is checked here. The exit code is left to the callers, which expect 0, 1
// or 2 depending on the files they pass.
ConsoleRun Diff(const std::wstring& before, const std::wstring& after, bool json = false) {
  std::vector<std::wstring> arguments = {L"diff", before, after};
  if (json) arguments.push_back(L"--json");
  ConsoleRun run = Cli(arguments);
  EXPECT_TRUE(run.finished);
  return run;
}

// This is a real listing of the machine the test runs on, so it holds whatever else is registered
// there. Those rows are the same in two listings and drop out of the comparison.
std::string SavedListing() {
  ConsoleRun run = Cli({L"list", L"--json"});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  return run.out;
}

// A saved list of the rows in the given view.
nlohmann::json List(nlohmann::json controls, int view = 64) {
  // The view is a number in the file and doesn't depend on the test's own build. The architecture
  // stays x64 even for view 32, so a list made here also shows that a given view counts before the
  // architecture.
  return {{"schema", 1}, {"architecture", "x64"}, {"view", view}, {"controls", std::move(controls)}};
}

// A row as an unchecked list holds it.
nlohmann::json Row(const char* clsid, const char* name, const char* server = "C:\\a.dll") {
  // Both server fields get the same text, and what a check would find out is null. A case that
  // overrides server alone therefore expects one changed field, not two.
  return {{"clsid", clsid},        {"name", name},    {"server", server},   {"serverExpanded", server},
          {"status", "unchecked"}, {"code", nullptr}, {"message", nullptr}, {"types", nullptr}};
}

// The row is a copy, so the shared rows of a test stay as they are. Fields that the row has are
// replaced and new ones are added, which lets a case state just what differs.
nlohmann::json With(nlohmann::json row, const nlohmann::json& fields) {
  row.update(fields);
  return row;
}

std::string Utf16WithByteOrderMark(const std::string& utf8) {
  std::wstring wide = Utf8ToWide(utf8);
  std::string bytes = "\xFF\xFE";
  // The low byte goes first, as the mark FF FE announces: U+4E2D becomes 2D 4E. A character
  // outside the basic plane is two wchar_t on Windows, and they are written one after the other.
  for (wchar_t c : wide) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

// The identifiers contain letters on purpose: the cases that write the first one in small letters
// would test nothing if it were made of digits alone.
const char* const kA = "{0A0A0A0A-0000-4000-8000-000000000001}";
const char* const kB = "{0B0B0B0B-0000-4000-8000-000000000002}";
const char* const kC = "{0C0C0C0C-0000-4000-8000-000000000003}";

// This is the complete JSON answer for equal lists. Tests compare the whole document with it, so
// an additional key or a leftover row fails them.
const nlohmann::json kEqual = {{"schema", 1},
                               {"added", nlohmann::json::array()},
                               {"removed", nlohmann::json::array()},
                               {"changed", nlohmann::json::array()}};

}  // namespace

// Lists that `list --json` wrote before and after an install that added a control, removed one
// and moved the server of a third.
TEST(DiffCommand, ListsSavedBeforeAndAfterAnInstall) {
  // This class is held by a pointer so that it can be destroyed between the two listings, which
  // takes its registration away. The other two last until the test ends.
  auto gone = std::make_unique<ScratchClass>();
  gone->RegisterServer(Fixture(L"variables.dll"));
  gone->RegisterAsControl(L"Scratch Gone Control");
  // The CLSID is kept as text because the object is gone by the time the expected lines are put
  // together.
  const std::string goneClsid = WideToUtf8(Braced(gone->Clsid()));
  ScratchClass moved;
  moved.RegisterServer(Fixture(L"variables.dll"));
  moved.RegisterAsControl(L"Scratch Moved Control");
  // From here to the second listing nothing else on the machine may add, remove or change a
  // control, since the expected summary counts exactly one of each.
  SavedFile before(SavedListing());

  gone.reset();
  // Registering again replaces the server under the same CLSID and name, so the control has to
  // show up as changed and not as one removed and one added.
  moved.RegisterServer(Fixture(L"functions.dll"));
  ScratchClass added;
  added.RegisterServer(Fixture(L"functions.dll"));
  added.RegisterAsControl(L"Scratch Added \u00C4 Control");
  SavedFile after(SavedListing());

  ConsoleRun text = Diff(before.Path(), after.Path());
  EXPECT_EQ(text.exitCode, 1u) << text.err;
  EXPECT_EQ(text.err, "");
  // The paths are kept as JSON values because the text output shows values as JSON: dump() adds
  // the quotes and doubles the backslashes just as the expected lines need them.
  const nlohmann::json oldServer = WideToUtf8(Fixture(L"variables.dll")), newServer = WideToUtf8(Fixture(L"functions.dll"));
  // Added rows come first, then removed ones, then changed ones with their fields indented below
  // them, and the counts last. Two fields differ for the moved control because its expanded server
  // follows the server.
  const std::vector<std::string> lines = {
      "+ " + WideToUtf8(Braced(added.Clsid())) + " Scratch Added \u00C4 Control",
      "- " + goneClsid + " Scratch Gone Control",
      "~ " + WideToUtf8(Braced(moved.Clsid())) + " Scratch Moved Control",
      "  server: " + oldServer.dump() + " -> " + newServer.dump(),
      "  serverExpanded: " + oldServer.dump() + " -> " + newServer.dump(),
      "1 added, 1 removed, 1 changed",
  };
  bool crlf = false;
  EXPECT_EQ(CrLfLines(text.out, &crlf), lines);
  EXPECT_TRUE(crlf);

  ConsoleRun json = Diff(before.Path(), after.Path(), true);
  EXPECT_EQ(json.exitCode, 1u) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  // The listing shows the view that matches the bitness of the build, and the diff copies that
  // view from the list into its rows.
  const int view = sizeof(void*) == 8 ? 64 : 32;
  EXPECT_EQ(document["schema"], 1);
  // The size is an ASSERT because the lines after it read element 0, and on a const JSON array an
  // index past the end is undefined behaviour.
  ASSERT_EQ(document["added"].size(), 1u);
  EXPECT_EQ(document["added"][0]["clsid"], WideToUtf8(Braced(added.Clsid())));
  EXPECT_EQ(document["added"][0]["server"], newServer);
  EXPECT_EQ(document["added"][0]["view"], view);
  ASSERT_EQ(document["removed"].size(), 1u);
  EXPECT_EQ(document["removed"][0]["clsid"], goneClsid);
  EXPECT_EQ(document["removed"][0]["name"], "Scratch Gone Control");
  // A changed control lists just the fields that differ, with both values, next to what identifies
  // it. The comparison is of the whole entry, so an unchanged field that slipped in would fail it.
  const nlohmann::json changed = {{"clsid", WideToUtf8(Braced(moved.Clsid()))},
                                  {"view", view},
                                  {"name", "Scratch Moved Control"},
                                  {"fields",
                                   {{"server", {{"before", oldServer}, {"after", newServer}}},
                                    {"serverExpanded", {{"before", oldServer}, {"after", newServer}}}}}};
  EXPECT_EQ(document["changed"], nlohmann::json::array({changed}));
  CrLfLines(json.out, &crlf);
  EXPECT_TRUE(crlf) << "the JSON's lines end with CR LF too";

  // A list against a copy of itself under a name outside the code page, and against itself: equal.
  ForeignFolder folder;
  const std::wstring copy = folder.Copy(after.Path());
  ConsoleRun same = Diff(copy, after.Path());
  EXPECT_EQ(same.exitCode, 0u) << same.err;
  // Equal lists still print their summary line, with zeros, so the text output is not empty and a
  // script should go by the exit code.
  EXPECT_EQ(same.out, "0 added, 0 removed, 0 changed\r\n");
  ConsoleRun sameJson = Diff(after.Path(), after.Path(), true);
  EXPECT_EQ(sameJson.exitCode, 0u) << sameJson.err;
  EXPECT_EQ(nlohmann::json::parse(sameJson.out), kEqual);
}

// Small saved lists, each with the difference that a case names. Every case that is no change is
// no change either way round.
TEST(DiffCommand, WhatCountsAsAChange) {
  enum Encoding { kUtf8, kUtf8WithByteOrderMark, kUtf16 };
  const nlohmann::json a = Row(kA, "Alpha"), b = Row(kB, "Beta"), c = Row(kC, "Gamma");
  const nlohmann::json checked = With(a, {{"status", "ok"}, {"types", 16}});
  // Set against the checked row, this differs in four fields, and the report names them in
  // alphabetical order: code, message, status, types.
  const nlohmann::json failed =
      With(a, {{"status", "error"}, {"code", -6}, {"message", "Could not load library"}, {"types", nullptr}});
  const nlohmann::json unprobed = With(a, {{"objectSafety", nullptr}});
  // A null objectSafety means that the list was made without the probe, so null against an object
  // is no change. Between two probed rows the value is compared as a whole and shown whole, as
  // with dispatchEnabled 3 against 1.
  const nlohmann::json probed = With(a, {{"objectSafety", {{"answers", true}, {"dispatchEnabled", 3}}}});
  const nlohmann::json reprobed = With(a, {{"objectSafety", {{"answers", true}, {"dispatchEnabled", 1}}}});
  const nlohmann::json lower = With(a, {{"clsid", "{0a0a0a0a-0000-4000-8000-000000000001}"}});
  // With its view erased, this list leaves the architecture as the one hint, and x86 has to be
  // read as view 32. Set against a list that says 32 outright, it must be equal.
  nlohmann::json fromX86 = List({a}, 32);
  fromX86.erase("view");
  fromX86["architecture"] = "x86";

  // A difference counts when both lists could have known the value. Types null in an unchecked row
  // against 16 in a checked one is no change, nor is a threadingModel that one list lacks. The
  // problem "library" is ignored against an unchecked row, while "bitness" counts between two
  // checked ones. The view is part of what identifies a row, so the same class in views 32 and 64
  // is one added and one removed.
  struct Case {
    const char* what;
    nlohmann::json before, after;
    DWORD exitCode;
    // The expected output is compared whole and in order, so a line too many fails a case as much
    // as a missing one.
    std::vector<std::string> lines;
    Encoding beforeEncoding = kUtf8;
  } cases[] = {
      {"the same rows in another order", List({a, b}), List({b, a}), 0, {"0 added, 0 removed, 0 changed"}},
      {"added, removed and changed",
       List({a, b}),
       List({c, With(b, {{"name", "B\u00E9ta \u4E2D"}, {"server", "C:\\b.dll"}})}),
       1,
       {"+ " + std::string(kC) + " Gamma", "- " + std::string(kA) + " Alpha",
        "~ " + std::string(kB) + " B\u00E9ta \u4E2D", "  name: \"Beta\" -> \"B\u00E9ta \u4E2D\"",
        "  server: \"C:\\\\a.dll\" -> \"C:\\\\b.dll\"", "1 added, 1 removed, 1 changed"}},
      {"unchecked against checked", List({a}), List({checked}), 0, {"0 added, 0 removed, 0 changed"}},
      {"checked against checked with another result",
       List({checked}),
       List({failed}),
       1,
       {"~ " + std::string(kA) + " Alpha", "  code: null -> -6", "  message: null -> \"Could not load library\"",
        "  status: \"ok\" -> \"error\"", "  types: 16 -> null", "0 added, 0 removed, 1 changed"}},
      {"problems that only a check or a probe finds",
       List({With(a, {{"problems", {"server missing"}}})}),
       List({With(a, {{"status", "error"}, {"problems", {"server missing", "library"}}, {"objectSafety", nullptr}})}),
       0,
       {"0 added, 0 removed, 0 changed"}},
      {"problems that both lists could find",
       List({With(checked, {{"problems", {"progid"}}})}),
       List({With(checked, {{"problems", {"progid", "bitness"}}})}),
       1,
       {"~ " + std::string(kA) + " Alpha", "  problems: [\"progid\"] -> [\"progid\",\"bitness\"]",
        "0 added, 0 removed, 1 changed"}},
      {"a field that one list lacks",
       List({a}),
       List({With(a, {{"threadingModel", "Both"}})}),
       0,
       {"0 added, 0 removed, 0 changed"}},
      {"not probed against probed", List({unprobed}), List({probed}), 0, {"0 added, 0 removed, 0 changed"}},
      {"probed against probed with other options",
       List({probed}),
       List({reprobed}),
       1,
       {"~ " + std::string(kA) + " Alpha",
        "  objectSafety: {\"answers\":true,\"dispatchEnabled\":3} -> {\"answers\":true,\"dispatchEnabled\":1}",
        "0 added, 0 removed, 1 changed"}},
      {"a CLSID in small letters", List({a}), List({lower}), 0, {"0 added, 0 removed, 0 changed"}},
      {"the same class in the other view",
       List({a}, 32),
       List({a}, 64),
       1,
       {"+ " + std::string(kA) + " Alpha", "- " + std::string(kA) + " Alpha",
        "1 added, 1 removed, 0 changed (the 32-bit view against the 64-bit view)"}},
      {"a view named by the architecture alone", fromX86, List({a}, 32), 0, {"0 added, 0 removed, 0 changed"}},
      {"UTF-8 with a byte order mark",
       List({With(a, {{"name", "\u00C4"}})}),
       List({With(a, {{"name", "\u00C4"}})}),
       0,
       {"0 added, 0 removed, 0 changed"},
       kUtf8WithByteOrderMark},
      {"UTF-16, as Windows PowerShell saves it",
       List({With(a, {{"name", "\u00C4\u4E2D"}})}),
       List({With(a, {{"name", "\u00C4\u4E2D"}})}),
       0,
       {"0 added, 0 removed, 0 changed"},
       kUtf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first list is written with indentation and the second without, so the cases also show
    // that the layout of the JSON doesn't count.
    const std::string text = c.before.dump(2);
    // Only the first list gets the case's encoding. The encoded cases expect no change, so the run
    // with the files swapped below reads the same bytes as the second list too.
    SavedFile before(c.beforeEncoding == kUtf16                   ? Utf16WithByteOrderMark(text)
                     : c.beforeEncoding == kUtf8WithByteOrderMark ? "\xEF\xBB\xBF" + text
                                                                  : text);
    SavedFile after(c.after.dump());
    ConsoleRun run = Diff(before.Path(), after.Path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(CrLfLines(run.out), c.lines);
    // Cases with a change stop here, because swapping the files would turn their + and - lines
    // round and need other expected lines.
    if (c.exitCode != 0) continue;
    // The swapped run also asks for JSON, so both output forms are checked for equal lists without
    // another table.
    ConsoleRun backwards = Diff(after.Path(), before.Path(), true);
    EXPECT_EQ(backwards.exitCode, 0u) << backwards.err;
    EXPECT_EQ(nlohmann::json::parse(backwards.out), kEqual);
  }
}

// A file that can't be read or is not a saved list: exit 2, the file and the reason on standard
// error, nothing on standard output, whichever of the two files it is.
TEST(DiffCommand, BadInputsSayWhy) {
  ForeignFolder folder;
  const std::string good = List({Row(kA, "Alpha")}).dump();
  SavedFile goodFile(good);
  const nlohmann::json noControls = {{"schema", 1}, {"view", 64}};
  // The second row gets the first one's CLSID in small letters, so the duplicate is found only if
  // case is ignored. The message quotes the identifier as the second row spells it.
  nlohmann::json twice = List({Row(kA, "Alpha"), Row(kA, "Alpha again")});
  twice["controls"][1]["clsid"] = "{0a0a0a0a-0000-4000-8000-000000000001}";
  // Without a view the architecture has to tell it, and arm64 gives neither 32 nor 64. The reason
  // is therefore the same as for a list whose view is 48.
  nlohmann::json noView = List({});
  noView.erase("view");
  noView["architecture"] = "arm64";

  struct Case {
    const char* what;
    // With nullopt nothing is written and the path stays that of missing.json.
    std::optional<std::string> bytes;  // none: no file at all
    // Byte positions count from one and point at the last digit of the number. In {"schema": 1e400
    // eleven characters come before the number and it has five, which gives byte 16; a million
    // digits end at 1000011 in the same way.
    std::string reason;
  } cases[] = {
      {"missing", std::nullopt, "missing: there is no such file"},
      {"not JSON", "{\"schema\": 1, \"controls\": [", "not JSON: a syntax error at byte"},
      {"an empty file", "", "not JSON"},
      {"schema 2", With(List({}), {{"schema", 2}}).dump(), "another schema: 2"},
      {"no schema", nlohmann::json({{"view", 64}, {"controls", nlohmann::json::array()}}).dump(),
       "not a saved list: it has no \"schema\""},
      {"a JSON array", nlohmann::json::array({Row(kA, "Alpha")}).dump(),
       "not a saved list: the document is a JSON array, not an object"},
      {"controls not an array", With(noControls, {{"controls", Row(kA, "Alpha")}}).dump(),
       "not a saved list: it has no \"controls\" array"},
      {"no controls", noControls.dump(), "not a saved list: it has no \"controls\" array"},
      {"a control without a CLSID", List({Row(kA, "Alpha"), {{"name", "Nameless"}}}).dump(),
       "not a saved list: \"controls\"[1] is not an object with a \"clsid\" string"},
      {"a control that is a string", List({kA}).dump(), "\"controls\"[0] is not an object"},
      {"a CLSID listed twice", twice.dump(), "{0a0a0a0a-0000-4000-8000-000000000001} is listed twice"},
      {"a schema that no double holds", "{\"schema\": 1e400, \"view\": 64, \"controls\": []}",
       "not JSON: a number out of range at byte 16"},
      {"types that no double holds", "{\"schema\": 1, \"view\": 64, \"controls\": [{\"clsid\": \"" + std::string(kA) +
       "\", \"types\": 1e400}]}", "not JSON: a number out of range at byte"},
      {"an integer of a million digits", "{\"schema\": " + std::string(1000000, '7') + "}",
       "not JSON: a number out of range at byte 1000011"},
      {"a number past the end of a cut file", "{\"schema\": 1, \"view\": 6", "not JSON: a syntax error at byte"},
      {"values nested past any list", "{\"schema\": 1, \"view\": 64, \"controls\": [{\"clsid\": \"" + std::string(kA) +
       "\", \"name\": " + std::string(100000, '[') + std::string(100000, ']') + "}]}",
       "its values nest deeper than 64 levels"},
      {"a clsid that is no CLSID", List({Row(kA, "Alpha"), Row(kB, "Beta"), Row("hello", "Hello")}).dump(),
       "not a saved list: row 3's clsid \"hello\" is not a CLSID"},
      {"a clsid without its braces", List({Row("0A0A0A0A-0000-4000-8000-000000000001", "Alpha")}).dump(),
       "row 1's clsid \"0A0A0A0A-0000-4000-8000-000000000001\" is not a CLSID"},
      {"a view that no list has", List({}, 48).dump(), "its \"view\" is not 32 or 64"},
      {"an architecture that no list has", noView.dump(), "its \"view\" is not 32 or 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is owned outside the if, so it still exists for both runs below and is deleted at
    // the end of the round.
    std::unique_ptr<SavedFile> file;
    std::wstring path = folder.Path() + L"\\missing.json";
    if (c.bytes) {
      file = std::make_unique<SavedFile>(*c.bytes);
      path = file->Path();
    }
    for (bool first : {true, false}) {
      // The bad file is tried in both places, as the second one together with --json. The failure
      // has to look the same there: no JSON on standard output, just the line on standard error.
      ConsoleRun run = first ? Diff(path, goodFile.Path()) : Diff(goodFile.Path(), path, true);
      EXPECT_EQ(run.exitCode, 2u) << run.err;
      EXPECT_EQ(run.out, "");
      // The search for the prefix at position 0 makes sure that the line starts with the bad
      // file's path and not the good one's. For the missing file that path lies in the foreign
      // folder, so it also has to come out correctly as UTF-8.
      EXPECT_EQ(run.err.rfind("ctrlscope-cli: " + WideToUtf8(path) + ": ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
  }

  // A folder exists but can't be read as a file, so the reason has to be another than the one for
  // a missing file.
  ConsoleRun folderItself = Diff(folder.Path(), goodFile.Path());
  EXPECT_EQ(folderItself.exitCode, 2u);
  EXPECT_NE(folderItself.err.find("can't be opened: "), std::string::npos) << folderItself.err;

  // This goes to Cli directly because Diff passes two paths in any case. The missing argument ends
  // with the same code 2 as a bad file.
  ConsoleRun oneFile = Cli({L"diff", goodFile.Path()});
  EXPECT_EQ(oneFile.exitCode, 2u);
  EXPECT_EQ(oneFile.out, "");
  EXPECT_NE(oneFile.err.find("diff needs AFTER"), std::string::npos) << oneFile.err;
}
