#include "cli/commands/report_command.h"

#include "cli/command_line/argument_check.h"
#include "cli/command_line/command.h"

#include <windows.h>

#include <algorithm>

#include "cli/output/exit_codes.h"
#include "cli/saved/fleet.h"
#include "cli/output/report_page.h"
#include "cli/saved/saved_list.h"
#include "common/scoped.h"

namespace {

inline void CloseFind(HANDLE find) { FindClose(find); }
using FindHandle = UniqueHandle<HANDLE, CloseFind>;  // hold FindFirstFileEx's result through NullIfInvalid

}  // namespace

std::vector<std::wstring> ExpandWildcards(const std::wstring& name) {
  const size_t folderEnd = name.find_last_of(L"\\/:") + 1;  // 0 without a folder
  if (name.find_first_of(L"*?", folderEnd) == std::wstring::npos) return {name};
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW found{};
  FindHandle find(NullIfInvalid(FindFirstFileExW(name.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                                 nullptr, FIND_FIRST_EX_LARGE_FETCH)));
  if (!find) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(name.substr(0, folderEnd) + found.cFileName);
  } while (FindNextFileW(find.Get(), &found));
  std::sort(files.begin(), files.end(),
            [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
  return files;
}

int RunReport(const ReportOptions& options, Output&, Output& err) {
  FleetBuilder builder;
  for (const std::wstring& name : options.files) {
    const std::vector<std::wstring> files = ExpandWildcards(name);
    if (files.empty()) return Fail(err, WideToUtf8(name) + ": no file matches");
    for (const std::wstring& file : files) {
      std::string error;
      const std::optional<SavedList> list = ReadSavedList(file, error);
      if (!list) return Fail(err, WideToUtf8(file) + ": " + error);
      builder.Add(file, *list);
    }
  }
  const Fleet fleet = builder.Finish();
  const std::string title = !options.title.empty() ? options.title
                            : "Controls on " + std::to_string(fleet.machines.size()) +
                                  (fleet.machines.size() == 1 ? " machine" : " machines");
  const std::optional<std::string> page = ReportPage(fleet, title);
  if (!page) return Fail(err, "the page's script can't be hashed: the platform's SHA-256 is not there");
  std::string reason;
  if (!WriteReplacingFile(options.output, *page, reason))
    return Fail(err, WideToUtf8(options.output) + ": the file could not be written: " + reason);
  return fleet.problems > 0 ? EXIT_SOME_FAILED : EXIT_OK;
}

namespace {

constexpr OptionDeclaration kReportOptions[] = {
    {"FILE", OptionKind::Arguments},
    {"--output", OptionKind::File},
    {"--title", OptionKind::Text},
};

int RunReportCommand(const GivenArguments& given, Output& out, Output& err);

}  // namespace

extern const Command reportCommand = {
    {"report", "Many machines' saved lists as one page to look at", "report FILE... --output PAGE.html [--title TEXT]",
     R"(  FILE                a file that list --json wrote, one per machine and view; * and ?
                      match files (report \\server\inventory\*.json)
  --output PAGE.html  the page to write: one HTML file that needs nothing else
  --title TEXT        the page's title (default "Controls on N machines")
)",
     R"(Exit codes: 0 the page was written; 3 it was written and shows a control with a problem;
1 a file can't be read or is not what list --json writes, or the page can't be written
(nothing is written then); 2 usage error.
)",
     R"(ctrlscope-cli report after*.json --output controls.html
ctrlscope-cli report before.json after.json --output fleet.html --title Inventory
)"},
    kReportOptions, RunReportCommand, kNoTraits};

namespace {

int RunReportCommand(const GivenArguments& given, Output& out, Output& err) {
  if (!given.Has("--output")) return UsageError("report needs --output PAGE.html", &reportCommand);
  ReportOptions options{{}, given.Wide("--output"), given.Text("--title")};
  for (const std::string& file : given.Rest("FILE")) options.files.push_back(Utf8ToWide(file));
  return RunReport(options, out, err);
}

}  // namespace
