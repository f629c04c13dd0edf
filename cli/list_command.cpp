#include "cli/list_command.h"

#include <cstdio>
#include <vector>

#include "cli/control_rows.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "common/error_codes.h"

namespace {

constexpr const char* kFields[] = {"clsid", "name", "server", "serverExpanded", "status", "code", "message", "types"};

nlohmann::json Optional(const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); }

nlohmann::json RowJson(const ControlRow& row) {
  return {{"clsid", row.clsidText},   {"name", row.name},         {"server", row.server},
          {"serverExpanded", row.serverExpanded}, {"status", row.status}, {"code", Optional(row.code)},
          {"message", Optional(row.message)},     {"types", Optional(row.types)}};
}

// RFC 4180: a field that holds a comma, a quote or a line break is quoted, its quotes doubled.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvValue(const nlohmann::json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return CsvField(value.get<std::string>());
  return value.dump();
}

void WriteCsv(const std::vector<ControlRow>& rows, Output& out) {
  std::string header;
  for (const char* field : kFields) header += (header.empty() ? "" : ",") + std::string(field);
  out.Utf8(header + "\r\n");
  for (const ControlRow& row : rows) {
    nlohmann::json values = RowJson(row);
    std::string line;
    for (const char* field : kFields) line += (line.empty() ? "" : ",") + CsvValue(values[field]);
    out.Utf8(line + "\r\n");
  }
}

void WriteRowsJson(const std::vector<ControlRow>& rows, Output& out) {
  nlohmann::json controls = nlohmann::json::array();
  for (const ControlRow& row : rows) controls.push_back(RowJson(row));
  nlohmann::json document = {
      {"schema", 1}, {"architecture", sizeof(void*) == 8 ? "x64" : "x86"}, {"controls", std::move(controls)}};
  WriteJson(document, out);
}

// {CLSID}  status  what the check found  "server"  name
void WriteText(const std::vector<ControlRow>& rows, Output& out) {
  for (const ControlRow& row : rows) {
    std::string found = row.types ? std::to_string(*row.types) + " types" : row.code ? std::to_string(*row.code) : "-";
    char columns[96];
    std::snprintf(columns, sizeof columns, "  %-9s  %-9s  ", row.status.c_str(), found.c_str());
    out.Utf8(row.clsidText + columns + "\"" + row.serverExpanded + "\"  " + row.name + "\r\n");
  }
}

}  // namespace

int RunList(const ListOptions& options, Output& out, Output& err) {
  std::vector<ControlRow> rows;
  if (int rc = ReadControlRows(rows); rc < 0)
    return Fail(err, std::string("the catalogue of controls can't be read: ") + ErrorMessage(rc));
  if (options.check) CheckControlRows(rows);

  size_t ok = 0, failed = 0;
  for (const ControlRow& row : rows) {
    if (row.status == "ok") ++ok;
    else if (row.status != "unchecked") ++failed;
  }
  if (options.json) WriteRowsJson(rows, out);
  else if (options.csv) WriteCsv(rows, out);
  else {
    WriteText(rows, out);
    out.Utf8(std::to_string(rows.size()) + " controls, " + std::to_string(ok) + " ok, " + std::to_string(failed) +
             " failed" + (options.check ? "" : " (not checked)") + "\r\n");
  }
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return options.check && failed > 0 ? EXIT_SOME_FAILED : EXIT_OK;
}
