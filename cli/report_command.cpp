#include "cli/report_command.h"

#include <windows.h>

#include <algorithm>

#include "cli/exit_codes.h"
#include "cli/fleet.h"
#include "cli/report_page.h"
#include "cli/saved_list.h"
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
