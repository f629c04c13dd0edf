#include "cli/control_rows.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/output.h"
#include "cli/worker.h"
#include "common/error_codes.h"
#include "common/guid_text.h"
#include "discovery/class_registration.h"
#include "discovery/control_catalogue.h"

namespace {

bool ListedBefore(const ControlRow& a, const ControlRow& b) {
  ControlEntry x{}, y{};
  x.name = const_cast<char*>(a.ansiName.c_str());
  y.name = const_cast<char*>(b.ansiName.c_str());
  int names = CompareControlNames(&x, &y);
  return names != 0 ? names < 0 : a.clsidText < b.clsidText;
}

std::wstring TempListPath() {
  wchar_t dir[MAX_PATH] = {}, file[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"csc", 0, file);
  return file;
}

void Settle(ControlRow& row, const std::string& status, const std::string& message) {
  row.status = status;
  row.message = message;
}

}  // namespace

int ReadControlRows(std::vector<ControlRow>& rows) {
  std::vector<ControlEntry> controls;
  if (int rc = ReadControls(controls); rc < 0) return rc;
  rows.clear();
  rows.reserve(controls.size());
  for (const ControlEntry& control : controls) {
    ControlRow row;
    row.clsid = control.clsid;
    row.clsidText = GuidText(control.clsid);
    row.ansiName = control.name;
    row.name = AnsiToUtf8(control.name);
    ServerRegistration server = ReadServerRegistration(control.clsid);
    row.server = WideToUtf8(server.stored);
    row.serverExpanded = WideToUtf8(server.expanded);
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), ListedBefore);
  return static_cast<int>(rows.size());
}

void CheckControlRows(std::vector<ControlRow>& rows) {
  size_t next = 0;  // the first row not yet settled
  int fruitless = 0;
  while (next < rows.size()) {
    const std::wstring listPath = TempListPath();
    {
      std::ofstream list{std::filesystem::path(listPath)};
      for (size_t i = next; i < rows.size(); ++i) list << rows[i].clsidText << "\n";
    }
    Worker worker;
    if (!worker.Start({L"check", listPath}, kLoadStallMs)) {
      for (; next < rows.size(); ++next) Settle(rows[next], "crashed", "the worker process could not be started");
      break;
    }
    const size_t first = next;     // the worker's list begins here
    size_t current = rows.size();  // none until the worker says which
    std::string line;
    for (;;) {
      Worker::Event event = worker.Next(line);
      if (event == Worker::Event::Line) {
        if (line.rfind("start ", 0) == 0) {
          current = first + std::stoul(line.substr(6));
        } else if (current < rows.size() && line.rfind("ok ", 0) == 0) {
          rows[current].status = "ok";
          rows[current].types = std::stoi(line.substr(3));
          next = current + 1;
        } else if (current < rows.size() && line.rfind("error ", 0) == 0) {
          int code = std::stoi(line.substr(6));
          rows[current].status = "error";
          rows[current].code = code;
          rows[current].message = ErrorMessage(code);
          next = current + 1;
        }
        continue;
      }
      if (event == Worker::Event::Ended) {
        next = rows.size();
        break;
      }
      // It crashed or stalled on the library it was loading; the next worker goes on after it.
      if (current < rows.size() && current >= next) {
        const std::string said = line.rfind("ctrlscope-cli: ", 0) == 0 ? line.substr(15) : line;
        Settle(rows[current], event == Worker::Event::Hung ? "hung" : "crashed",
               said.empty() ? "the worker process ended" : said);
        next = current + 1;
        fruitless = 0;
      } else if (++fruitless == 3) {
        Settle(rows[next], "crashed", "the worker process ended before it began");
        ++next;
        fruitless = 0;
      }
      break;
    }
    DeleteFileW(listPath.c_str());
  }
}
