// `ctrlscope-cli report`: the saved lists of several machines as one page, read back from the
// page's own data (what its script draws) and its markup; the page in a real browser is
// tests/report/report_browser_test.py's.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "cli/output/report_assets.h"
#include "cli/output/report_page.h"
#include "support/fixtures.h"

namespace {

using Json = nlohmann::json;

// A folder of the test's own in the temporary folder, removed with what it holds.
class Folder {
 public:
  Folder() : path_(TempFilePath(L"report", L"")) { std::filesystem::create_directories(path_); }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::wstring Path(const wchar_t* name) const { return path_ + L"\\" + name; }
  std::wstring Write(const wchar_t* name, const std::string& bytes) const {
    std::ofstream(std::filesystem::path(Path(name)), std::ios::binary) << bytes;
    return Path(name);
  }
  std::wstring WriteList(const wchar_t* name, const Json& list) const { return Write(name, list.dump(2)); }

 private:
  std::wstring path_;
};

const char* const kA = "{0A0A0A0A-0000-4000-8000-000000000001}";
const char* const kB = "{0B0B0B0B-0000-4000-8000-000000000002}";
const char* const kC = "{0C0C0C0C-0000-4000-8000-000000000003}";

// A checked list's row, its problems' words given.
Json Row(const char* clsid, const char* name, Json problems = Json::array(), Json fields = Json::object()) {
  Json row = {{"clsid", clsid},          {"name", name},        {"server", "C:\\a.dll"}, {"serverExpanded", "C:\\a.dll"},
              {"status", problems.empty() ? "ok" : "error"}, {"killBit", false},  {"safeForScripting", false},
              {"problems", std::move(problems)}};
  row.update(fields);
  return row;
}

Json List(const char* computer, int view, const char* collected, Json controls) {
  Json list = {{"schema", 1}, {"view", view}, {"architecture", view == 64 ? "x64" : "x86"}, {"controls", std::move(controls)}};
  if (computer) list["computer"] = computer;
  if (collected) list["collected"] = collected;
  return list;
}

std::string Utf16WithByteOrderMark(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : Utf8ToWide(utf8)) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

// The text between the first start and the end that follows it ("" when not there).
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return "";
  const size_t to = text.find(end, from + start.size());
  return to == std::string::npos ? "" : text.substr(from + start.size(), to - from - start.size());
}

// The data that the page's script draws from, parsed as the script parses it.
Json PageData(const std::string& page) {
  return Json::parse(Between(page, "<script type=\"application/json\" id=\"report-data\">", "</script>"));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Runs report with the arguments, then --output page.
ConsoleRun Report(std::vector<std::wstring> arguments, const std::wstring& page) {
  arguments.insert(arguments.begin(), L"report");
  arguments.insert(arguments.end(), {L"--output", page});
  ConsoleRun run = Cli(arguments);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.out, "") << "the page goes into its file only";
  return run;
}

// The states of a row's cells, as the page shows them.
std::vector<std::string> CellTexts(const Json& data, const Json& control) {
  std::vector<std::string> texts;
  for (int cell : control["cells"])
    texts.push_back(cell == -1 ? "not there" : cell == -2 ? "other view" : data["states"][cell]["text"].get<std::string>());
  return texts;
}

}  // namespace

// Four lists: one machine in both views, one with a broken control and one marked safe without
// a kill bit, one without a control. Columns by machine and view, rows by CLSID and view.
TEST(Report, HasAColumnPerMachineAndViewAndARowPerControlAndView) {
  Folder folder;
  const std::wstring files[] = {
      folder.WriteList(L"pc1-x64.json", List("PC-1", 64, "2026-12-01T10:00:00Z",
                                         {Row(kA, "Alpha"), Row(kB, "Beta"), Row(kC, "Gamma")})),
      folder.WriteList(L"pc1-x86.json", List("PC-1", 32, "2026-12-01T10:00:05Z", {Row(kA, "Alpha")})),
      folder.WriteList(L"pc2-x64.json",
                   List("PC-2", 64, "2026-12-02T08:00:00Z",
                        {Row(kA, "Alpha", Json::array({"library", "dependency"})),
                         Row(kB, "Beta", Json::array(), {{"safeForScripting", true}}), Row(kC, "Gamma")})),
      folder.WriteList(L"pc3-x64.json", List("pc-3", 64, "2026-11-30T23:59:59Z", {Row(kA, "Alpha"), Row(kC, "Gamma")})),
  };
  const std::wstring page = folder.Path(L"fleet.html");
  const ConsoleRun run = Report({files[3], files[2], files[1], files[0]}, page);
  EXPECT_EQ(run.exitCode, 3u) << "a control has a problem: " << run.err;
  const std::string html = FileBytes(page);
  const Json data = PageData(html);

  std::vector<std::string> columns;
  for (const Json& machine : data["machines"])
    columns.push_back(machine["name"].get<std::string>() + "/" + std::to_string(machine["view"].get<int>()));
  EXPECT_EQ(columns, (std::vector<std::string>{"PC-1/32", "PC-1/64", "PC-2/64", "pc-3/64"}));

  const struct {
    const char* clsid;
    int view;
    std::vector<std::string> cells;
    bool differs, scriptable;
  } kRows[] = {
      {kA, 64, {"other view", "ok", "library; dependency", "ok"}, true, false},
      {kB, 64, {"other view", "ok", "safe for scripting without a kill bit", "not there"}, true, true},
      {kA, 32, {"ok", "other view", "other view", "other view"}, false, false},
      {kC, 64, {"other view", "ok", "ok", "ok"}, false, false},
  };
  ASSERT_EQ(data["controls"].size(), std::size(kRows));
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(std::string(kRows[i].clsid) + " " + std::to_string(kRows[i].view));
    const Json& control = data["controls"][i];
    EXPECT_EQ(control["clsid"], kRows[i].clsid) << "those that differ first, the most problems first among them";
    EXPECT_EQ(control["view"], kRows[i].view);
    EXPECT_EQ(CellTexts(data, control), kRows[i].cells);
    EXPECT_EQ(control["differs"], kRows[i].differs);
    EXPECT_EQ(control["scriptable"], kRows[i].scriptable);
  }
  EXPECT_NE(html.find("Collected from 2026-11-30T23:59:59Z to 2026-12-02T08:00:00Z. 4 machines, 4 controls, "
                      "1 problem (on 1 control), 1 safe for scripting without a kill bit."),
            std::string::npos);
  EXPECT_NE(html.find("<title>Controls on 4 machines</title>"), std::string::npos);
  // With scripting off: the rows that differ or have a problem, not the others.
  const std::string staticRows = Between(html, "<table class=\"matrix\" id=\"static-matrix\">", "</table>");
  EXPECT_EQ(Count(staticRows, "<tr data-clsid") + Count(staticRows, "<tr class=\"differs\" data-clsid"), 2u);
  EXPECT_NE(staticRows.find("<td class=\"s-problem\">library; dependency</td>"), std::string::npos);
  EXPECT_EQ(staticRows.find(kC), std::string::npos);
  // The picture: PC-2 first, labelled in words; the ten most common problems.
  const std::string bars = Between(html, "<svg class=\"chart\" id=\"machine-chart\"", "</svg>");
  EXPECT_LT(bars.find("PC-2 (64-bit)"), bars.find("PC-1 (64-bit)"));
  EXPECT_NE(bars.find("1 dependency, 1 library, 1 safe for scripting without a kill bit"), std::string::npos) << bars;
  const std::string common = Between(html, "<svg class=\"chart\" id=\"common-chart\"", "</svg>");
  EXPECT_EQ(Count(common, "<g class=\"bar\">"), 3u);
  EXPECT_NE(common.find("Alpha: library"), std::string::npos);
  // Per machine and per control.
  EXPECT_NE(html.find("<li>Alpha {0A0A0A0A-0000-4000-8000-000000000001} (64-bit): library; dependency</li>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>On PC-1 (64-bit), PC-2 (64-bit), pc-3 (64-bit).</p>\n<ul><li>PC-2 (64-bit): library; "
                      "dependency</li></ul>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>No problems on PC-1 (32-bit), PC-1 (64-bit), pc-3 (64-bit).</p>"), std::string::npos);
}

// The bars are sorted by what they draw: a machine whose one control has two problems comes
// before a machine whose one control has one.
TEST(Report, PutsTheLongestBarFirst) {
  Folder folder;
  const std::wstring files[] = {
      folder.WriteList(L"a.json", List("PC-A", 64, nullptr, {Row(kA, "Alpha", Json::array({"library"}))})),
      folder.WriteList(L"b.json", List("PC-B", 64, nullptr, {Row(kA, "Alpha", Json::array({"library", "dependency"}))})),
  };
  const std::wstring page = folder.Path(L"fleet.html");
  EXPECT_EQ(Report({files[0], files[1]}, page).exitCode, 3u);
  const std::string bars = Between(FileBytes(page), "<svg class=\"chart\" id=\"machine-chart\"", "</svg>");
  EXPECT_LT(bars.find("PC-B (64-bit)"), bars.find("PC-A (64-bit)")) << bars;
}

// Two lists of one machine and view (the names' case aside): the later collected is shown, and
// the page says which was left out; of lists without a time, the one given last.
TEST(Report, ShowsTheLaterListOfAMachineAndViewAndSaysWhichWasLeftOut) {
  Folder folder;
  const std::wstring newer = folder.WriteList(L"new.json", List("PC-1", 64, "2026-12-02T00:00:00Z", {Row(kA, "Alpha")}));
  const std::wstring older =
      folder.WriteList(L"old.json", List("pc-1", 64, "2026-12-01T00:00:00Z", {Row(kA, "Alpha", Json::array({"server missing"}))}));
  const std::wstring page = folder.Path(L"fleet.html");
  EXPECT_EQ(Report({newer, older}, page).exitCode, 0u) << "the broken list is the older one";
  const std::string html = FileBytes(page);
  const Json data = PageData(html);
  ASSERT_EQ(data["machines"].size(), 1u);
  EXPECT_EQ(data["machines"][0]["file"], WideToUtf8(newer));
  EXPECT_EQ(CellTexts(data, data["controls"][0]), std::vector<std::string>{"ok"});
  EXPECT_NE(html.find("<li>" + WideToUtf8(older) + " (pc-1, 64-bit, collected 2026-12-01T00:00:00Z): " +
                      WideToUtf8(newer) + " is shown</li>"),
            std::string::npos);

  const std::wstring first = folder.WriteList(L"first.json", List("PC-2", 64, nullptr, {Row(kA, "Alpha", Json::array({"progid"}))}));
  const std::wstring last = folder.WriteList(L"last.json", List("PC-2", 64, nullptr, {Row(kA, "Alpha")}));
  EXPECT_EQ(Report({first, last}, page).exitCode, 0u);
  EXPECT_EQ(PageData(FileBytes(page))["machines"][0]["file"], WideToUtf8(last));
}

// Lists saved without "computer" are named by their files; a UTF-16 list is read as diff reads
// it; wildcards are the program's to expand, and match files only.
TEST(Report, NamesMachinesByFileReadsUtf16AndExpandsWildcards) {
  Folder folder;
  folder.Write(L"alpha.json", "\xEF\xBB\xBF" + List(nullptr, 64, nullptr, {Row(kA, "Alpha")}).dump());
  folder.Write(L"beta.JSON", Utf16WithByteOrderMark(List(nullptr, 32, nullptr, {Row(kB, "B\xC3\xA9ta")}).dump()));
  folder.Write(L"notes.txt", "not a list");
  std::filesystem::create_directories(std::filesystem::path(folder.Path(L"gamma.json")));
  const std::wstring page = folder.Path(L"fleet.html");
  const ConsoleRun run = Report({folder.Path(L"*.json"), L"--title", L"Caf\u00e9 <fleet>"}, page);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  const std::string html = FileBytes(page);
  const Json data = PageData(html);
  ASSERT_EQ(data["machines"].size(), 2u);
  EXPECT_EQ(data["machines"][0]["name"], "alpha");
  EXPECT_EQ(data["machines"][1]["name"], "beta");
  EXPECT_EQ(data["machines"][1]["view"], 32);
  EXPECT_EQ(data["controls"][1]["name"], "B\xC3\xA9ta");
  EXPECT_NE(html.find("<title>Caf\xC3\xA9 &lt;fleet&gt;</title>"), std::string::npos);
}

// A file that isn't a saved list ends the run, naming it, and no page is written: neither a new
// one nor over the page that is there.
TEST(Report, AFileThatIsNotASavedListIsNamedAndNothingIsWritten) {
  Folder folder;
  const std::wstring good = folder.WriteList(L"good.json", List("PC-1", 64, nullptr, {Row(kA, "Alpha")}));
  const std::wstring text = folder.Write(L"text.json", "this is no JSON");
  const std::wstring library = folder.Write(L"library.json", R"({"schema": 1, "libraries": []})");
  const std::wstring twice =
      folder.WriteList(L"twice.json", List("PC-1", 64, nullptr, {Row(kA, "Alpha"), Row(kA, "Alpha again")}));
  const std::wstring page = folder.Path(L"fleet.html");
  const std::wstring kept = folder.Write(L"kept.html", std::string("the page as it was"));
  const struct {
    const char* what;
    std::wstring file;
    const char* said;
  } kCases[] = {
      {"not JSON", text, "text.json: not JSON"},
      {"another document", library, "library.json: not a saved list"},
      {"a control listed twice", twice, "twice.json: not a saved list"},
      {"a missing file", folder.Path(L"missing.json"), "missing.json: missing"},
      {"a pattern that matches nothing", folder.Path(L"none*.json"), "none*.json: no file matches"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const std::wstring& output : {page, kept}) {
      const ConsoleRun run = Cli({L"report", good, c.file, L"--output", output});
      ExpectFailure(run, 1, {c.said});
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(page)));
    EXPECT_EQ(FileBytes(kept), "the page as it was");
  }
  ExpectFailure(Cli({L"report", good, L"--output", folder.Path(L"no folder\\fleet.html")}), 1,
                {"fleet.html: the file could not be written"});
}

TEST(Report, UsageErrors) {
  const FailingRun kRuns[] = {
      {"no file", {L"report", L"--output", L"x.html"}, 2, "report needs FILE: ctrlscope-cli report FILE..."},
      {"no page", {L"report", L"a.json", L"b.json"}, 2, "report needs --output PAGE.html"},
      {"an empty page name", {L"report", L"a.json", L"--output="}, 2, "--output takes a file name, not \"\""},
      {"a title without its text", {L"report", L"a.json", L"--output", L"x.html", L"--title"}, 2, "--title takes a text"},
      {"a misspelt option", {L"report", L"a.json", L"--ouptut", L"x.html"}, 2, "did you mean \"--output\"?"},
  };
  ExpectFailures(kRuns);
}

// A registry's values are hostile: every text of a list reaches the page as text, in the
// markup escaped and in the data with nothing that ends its element.
TEST(Report, EveryTextFromAListIsEscaped) {
  Folder folder;
  const std::string hostile = "<img src=x onerror=alert(1)>";
  const std::string breaking = "</script><script>alert(2)</script>\xE2\x80\xA8\xE2\x80\xA9&\x01";
  const std::wstring file = folder.WriteList(
      L"hostile.json",
      List(breaking.c_str(), 64, "<b>2026</b>",
           {Row(kA, hostile.c_str(), Json::array({hostile}), {{"serverExpanded", breaking}}), Row(kB, "\"quoted\" 'name'", Json::array({"progid"}))}));
  const std::wstring page = folder.Path(L"fleet.html");
  EXPECT_EQ(Report({file, L"--title", Utf8ToWide(hostile)}, page).exitCode, 3u);
  const std::string html = FileBytes(page);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(Count(html, "<script"), 2u) << "the data and the script, no other";
  EXPECT_EQ(Count(html, "</script>"), 2u);
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(html.find("&quot;quoted&quot; &#39;name&#39;"), std::string::npos);
  const std::string block = Between(html, "id=\"report-data\">", "</script>");
  for (const char* raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9", "\x01"})
    EXPECT_EQ(block.find(raw), std::string::npos) << "raw " << raw;
  const Json data = PageData(html);
  EXPECT_EQ(data["controls"][1]["name"], hostile) << "the script shows the very characters";
  EXPECT_EQ(data["machines"][0]["name"], breaking);
  // No markup of the page's own carries a handler or a style.
  EXPECT_FALSE(std::regex_search(html, std::regex("<[a-zA-Z][^>]*\\s(on[a-z]+|style)\\s*=")));
}

// The policy is the head's first element and allows exactly the page's one script and one style.
TEST(Report, ThePolicyAllowsExactlyThePagesScriptAndStyle) {
  Folder folder;
  const std::wstring page = folder.Path(L"fleet.html");
  ASSERT_EQ(Report({folder.WriteList(L"pc.json", List("PC", 64, nullptr, {Row(kA, "Alpha")}))}, page).exitCode, 0u);
  const std::string html = FileBytes(page);
  const std::string head = Between(html, "<head>\n", "\n");
  const std::string style = Between(html, "<style>", "</style>");
  const std::string script = Between(html, "<script>", "</script>");
  EXPECT_EQ(style, kReportStyle);
  EXPECT_EQ(script, kReportScript);
  EXPECT_EQ(head, "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " +
                      HashSource(script).value() + "; style-src " + HashSource(style).value() + "\">");
  EXPECT_EQ(html.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(Count(html, "<style"), 1u);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
}

TEST(ReportPageText, EscapesMarkupAndControls) {
  const struct {
    std::string text, html;
  } kCases[] = {
      {"plain", "plain"},
      {"a<b>&\"c\"'d'", "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;"},
      {"tab\tline\nbell\x07 del\x7F", "tab\tline\nbell\xEF\xBF\xBD del\xEF\xBF\xBD"},
      {"\xC3\xA9\xE2\x80\xA8", "\xC3\xA9\xE2\x80\xA8"},
  };
  for (const auto& c : kCases) EXPECT_EQ(HtmlText(c.text), c.html) << c.text;
  EXPECT_EQ(ScriptJson(R"({"a":"</script>&\u2028"})" + std::string("\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xA7")),
            R"({"a":"\u003c/script\u003e\u0026\u2028"})" + std::string("\\u2028\\u2029\xE2\x80\xA7"));
}
