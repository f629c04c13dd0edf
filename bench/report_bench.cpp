#include "bench/report_bench.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "cli/saved/saved_list.h"
#include "cli/workers/worker.h"
#include "common/command_line.h"
#include "common/scoped.h"
#include "common/utf8.h"

namespace {

using Json = nlohmann::json;

constexpr int kMachines = 500;
constexpr size_t kWideControls = 1000;

std::wstring BesideThisProgram(const wchar_t* file) {
  const std::wstring self = ThisProgram();
  return self.substr(0, self.find_last_of(L"\\/") + 1) + file;
}

DWORD RunCli(const std::vector<std::wstring>& arguments, const std::wstring& outputPath) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  KernelHandle out(NullIfInvalid(
      CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr)));
  KernelHandle process = StartProcess(BesideThisProgram(L"ctrlscope-cli.exe"), arguments, out.Get(), out.Get());
  if (!process) return 255;
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD code = 255;
  GetExitCodeProcess(process.Get(), &code);
  return code;
}

// The machine's list: the crowded prefix's, with a fleet's differences: now and then a control
// missing, one broken, one marked safe for scripting without a kill bit; a few saved as UTF-16.
// Controls past the list's own, up to total, are made up.
std::string MachineList(const Json& list, const std::vector<std::string>& rows, int machine, size_t total) {
  Json head = list;
  head.erase("controls");
  char name[32], collected[32];
  std::snprintf(name, sizeof name, "PC-%03d", machine);
  std::snprintf(collected, sizeof collected, "2027-01-%02dT%02d:%02d:00Z", 1 + machine % 28, machine % 24, machine % 60);
  head["computer"] = name;
  head["collected"] = collected;
  std::string text = head.dump();
  text.pop_back();
  text += ",\"controls\":[";
  const size_t own = rows.size();
  bool first = true;
  for (size_t i = 0; i < total; ++i) {
    const size_t index = i % own;
    if (machine % 7 == 0 && index == static_cast<size_t>(machine) % own) continue;  // removed
    std::string row;
    if (i >= own || (machine % 11 == 0 && index == 3) || (machine % 13 == 0 && index == 5)) {
      Json changed = list["controls"][index];
      if (i >= own) {
        char clsid[40];
        std::snprintf(clsid, sizeof clsid, "{0BE0C4A1-0000-4000-8000-%012zX}", i);
        changed["clsid"] = clsid;
        changed["name"] = "Made-up control " + std::to_string(i);
      }
      if (machine % 11 == 0 && index == 3) changed["problems"] = {"library"};
      if (machine % 13 == 0 && index == 5) changed["safeForScripting"] = true, changed["killBit"] = false;
      row = changed.dump();
    } else {
      row = rows[index];
    }
    text += (first ? "" : ",") + row;
    first = false;
  }
  text += "]}";
  if (machine % 10 != 9) return text;
  std::string utf16 = "\xFF\xFE";
  for (wchar_t c : Utf8ToWide(text)) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return utf16;
}

// Writes the fleet's lists into folder (made anew).
void WriteFleet(const std::wstring& folder, const Json& list, size_t total) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  std::vector<std::string> rows;
  for (const Json& row : list["controls"]) rows.push_back(row.dump());
  for (int machine = 0; machine < kMachines; ++machine) {
    std::ofstream(std::filesystem::path(folder) / (L"PC-" + std::to_wstring(machine) + L".json"), std::ios::binary)
        << MachineList(list, rows, machine, total);
  }
}

}  // namespace

int RunReportBench() {
  const std::wstring listPath = BesideThisProgram(L"ctrlscope-bench-report-list.json");
  RunCli({L"list", L"--check", L"--json", L"--quiet"}, listPath);
  std::string error;
  std::optional<SavedList> saved = ReadSavedList(listPath, error);
  std::ifstream in(std::filesystem::path(listPath), std::ios::binary);
  const Json list = Json::parse(in, nullptr, false);
  if (!saved || !list.is_object()) {
    std::printf("report: the crowded prefix's list can't be read: %s\n", error.c_str());
    return 1;
  }
  const size_t controls = saved->controls.size();
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"ctrlscope-bench-fleet";
  WriteFleet(folder, list, controls);
  std::vector<std::wstring> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().wstring());

  size_t read = 0;
  const double floor = Median([&] {
    read = 0;
    for (const std::wstring& file : files) {
      std::string why;
      if (ReadSavedList(file, why)) ++read;
    }
  });
  const std::wstring page = BesideThisProgram(L"ctrlscope-bench-report-656.html");
  const std::wstring log = BesideThisProgram(L"ctrlscope-bench-report.txt");
  DWORD exitCode = 0;
  const double report = Median([&] { exitCode = RunCli({L"report", folder + L"\\*.json", L"--output", page}, log); });
  const double pageBytes = static_cast<double>(std::filesystem::file_size(page));

  WriteFleet(folder, list, kWideControls);
  const std::wstring widePage = BesideThisProgram(L"ctrlscope-bench-report-1000.html");
  const double wide = Median([&] { RunCli({L"report", folder + L"\\*.json", L"--output", widePage}, log); });
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  DeleteFileW(listPath.c_str());
  DeleteFileW(log.c_str());
  std::printf("report of %d lists of %zu controls: %.1f ms (exit code %lu, a page of %.1f MB), floor %.1f ms (%zu read)\n",
              kMachines, controls, report * 1e3, exitCode, pageBytes / 1e6, floor * 1e3, read);
  std::printf("report of %d lists of %zu controls: %.1f ms (a page of %.1f MB)\n", kMachines, kWideControls, wide * 1e3,
              static_cast<double>(std::filesystem::file_size(widePage)) / 1e6);
  std::printf("report: %.3f\n", report / floor);
  return 0;
}
