// Names and paths outside the ANSI code page: the console program reads them from the registry
// and the command line as UTF-16 and writes them as UTF-8, every character kept, in each form
// of list and show, and a name TARGET is matched in UTF-16.
#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/fixtures.h"
#include "support/foreign_folder.h"
#include "support/scratch_class.h"

namespace {

// One script's control: its own folder and file, named in the script, registered as a control.
struct Script {
  const char* what;
  std::wstring word;
};

const Script kScripts[] = {
    {"CJK", L"中文"},
    {"Greek", L"Ωmega"},
    {"Cyrillic", L"Контроль"},
    {"Arabic", L"تحكم"},
    {"an emoji outside the BMP", L"\U0001F600"},
};

class ForeignControl {
 public:
  explicit ForeignControl(const Script& script)
      : name_(L"Scratch " + script.word + L" Control"),
        folder_(TempFilePath(L"foreign", L"") + L" " + script.word),
        path_(folder_ + L"\\" + script.word + L".tlb") {
    EXPECT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr)) << GetLastError();
    EXPECT_TRUE(CopyFileW(Fixture(L"functions.tlb").c_str(), path_.c_str(), FALSE)) << GetLastError();
    control_.RegisterServer(path_);
    control_.RegisterAsControl(name_);
  }
  ~ForeignControl() {
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  ForeignControl(const ForeignControl&) = delete;
  ForeignControl& operator=(const ForeignControl&) = delete;

  std::string Clsid() const { return WideToUtf8(Braced(control_.Clsid())); }
  const std::wstring& Name() const { return name_; }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring name_, folder_, path_;
  ScratchClass control_;
};

// The CSV's record whose first field is the CLSID: its fields, split as RFC 4180 has them (the
// names here hold no comma or quote).
std::vector<std::string> CsvRecord(const std::string& csv, const std::string& clsid) {
  for (const std::string& line : CrLfLines(csv)) {
    if (line.rfind(clsid, 0) != 0) continue;
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) fields.emplace_back();
      else fields.back() += c;
    }
    return fields;
  }
  return {};
}

std::string LineWith(const std::string& text, const std::string& part) {
  for (const std::string& line : CrLfLines(text))
    if (line.find(part) != std::string::npos) return line;
  return {};
}

bool Holds(const std::vector<std::string>& fields, const std::string& text) {
  for (const std::string& field : fields)
    if (field == text) return true;
  return false;
}

}  // namespace

TEST(ForeignNames, ListAndShowKeepEveryCharacter) {
  std::vector<std::unique_ptr<ForeignControl>> controls;
  for (const Script& script : kScripts) controls.push_back(std::make_unique<ForeignControl>(script));

  const nlohmann::json listed = CliJson(L"list", {}, 0);
  std::map<std::string, nlohmann::json> rows;
  for (const nlohmann::json& row : listed["controls"]) rows[row["clsid"]] = row;
  const ConsoleRun csv = Cli({L"list", L"--csv"}), text = Cli({L"list"});
  ASSERT_EQ(csv.exitCode, 0u) << csv.err;
  ASSERT_EQ(text.exitCode, 0u) << text.err;

  for (size_t i = 0; i < controls.size(); ++i) {
    const ForeignControl& control = *controls[i];
    SCOPED_TRACE(kScripts[i].what);
    const std::string name = WideToUtf8(control.Name()), path = WideToUtf8(control.Path());
    EXPECT_EQ(rows[control.Clsid()]["name"], name) << rows[control.Clsid()].dump();
    EXPECT_EQ(rows[control.Clsid()]["server"], path);
    const std::vector<std::string> record = CsvRecord(csv.out, control.Clsid());
    EXPECT_TRUE(Holds(record, name)) << csv.out;
    EXPECT_TRUE(Holds(record, path)) << csv.out;
    const std::string line = LineWith(text.out, control.Clsid());
    EXPECT_NE(line.find(name), std::string::npos) << line;

    // By its name, whatever the case of its ASCII letters, and by its path.
    std::wstring lower = control.Name();
    for (wchar_t& c : lower) c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    for (const std::wstring& target : {control.Name(), lower, control.Path()}) {
      SCOPED_TRACE(WideToUtf8(target));
      const ConsoleRun shown = Cli({L"show", target});
      EXPECT_EQ(shown.exitCode, 0u) << shown.err;
      EXPECT_EQ(LineWith(shown.out, "File = "), "File = " + path) << shown.out;
      const ConsoleRun json = Cli({L"show", target, L"--json"});
      ASSERT_EQ(json.exitCode, 0u) << json.err;
      const nlohmann::json document = nlohmann::json::parse(json.out);
      EXPECT_EQ(document["file"], path);
      EXPECT_NE(document["report"].get<std::string>().find("\r\nFile = " + path + "\r\n"), std::string::npos)
          << document["report"];
    }
    // The name as the ANSI code page shows it is another name, and only ASCII letters fold.
    ExpectFailure(Cli({L"show", Utf8ToWide(AnsiText(control.Name()))}), 1, {"no control, class or file is named"});
  }
  const std::wstring greek = L"Scratch ωmega Control";
  ExpectFailure(Cli({L"show", greek}), 1, {"no control, class or file is named \"" + WideToUtf8(greek) + "\""});
}
