#include "cli/list_command.h"

#include <cstdio>
#include <vector>

#include "cli/control_rows.h"
#include "cli/exit_codes.h"
#include "cli/json_output.h"
#include "cli/worker.h"
#include "common/error_codes.h"

namespace {

constexpr const char* kFields[] = {"clsid",          "name",          "server",         "serverExpanded",
                                   "threadingModel", "progId",        "progIdMatches",  "serverExists",
                                   "serverMachine",  "bitnessMatches", "killBit",       "safeForScripting",
                                   "safeForInitializing", "status",  "code",           "message",
                                   "types",          "missingDependencies", "typeLibRegistered", "officeKillBit",
                                   "hive",           "objectSafety",  "problems"};

nlohmann::json Optional(const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); }

nlohmann::json RowJson(const ControlRow& row) {
  return {{"clsid", row.clsidText},
          {"name", row.name},
          {"server", row.server},
          {"serverExpanded", row.serverExpanded},
          {"threadingModel", row.threadingModel},
          {"progId", Optional(row.progId)},
          {"progIdMatches", Optional(row.progIdMatches)},
          {"serverExists", row.serverExists},
          {"serverMachine", Optional(row.serverMachine)},
          {"bitnessMatches", Optional(row.bitnessMatches)},
          {"killBit", row.killBit},
          {"safeForScripting", row.safeForScripting},
          {"safeForInitializing", row.safeForInitializing},
          {"status", row.status},
          {"code", Optional(row.code)},
          {"message", Optional(row.message)},
          {"types", Optional(row.types)},
          {"missingDependencies", Optional(row.missingDependencies)},
          {"typeLibRegistered", Optional(row.typeLibRegistered)},
          {"officeKillBit", Optional(row.officeKillBit)},
          {"hive", Optional(row.hive)},
          {"objectSafety", row.objectSafety},
          {"problems", row.problems}};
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

// Strings as they are, null as nothing, the rest (numbers, true and false, the object of
// objectSafety) as JSON text; problems joined by "; ".
std::string CsvValue(const nlohmann::json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return CsvField(value.get<std::string>());
  if (value.is_array()) {
    std::string joined;
    for (const nlohmann::json& item : value) joined += (joined.empty() ? "" : "; ") + item.get<std::string>();
    return CsvField(joined);
  }
  return CsvField(value.dump());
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

void WriteRowsJson(const std::vector<ControlRow>& rows, RegistryView view, Output& out) {
  nlohmann::json controls = nlohmann::json::array();
  for (const ControlRow& row : rows) controls.push_back(RowJson(row));
  nlohmann::json document = {{"schema", 1},
                             {"architecture", sizeof(void*) == 8 ? "x64" : "x86"},
                             {"view", static_cast<int>(view)},
                             {"controls", std::move(controls)}};
  WriteJson(document, out);
}

// {CLSID}  status  found  marks  problems  "server"  name, where found is what the check found
// and marks are S (safe for scripting), I (safe for initializing), K (kill bit), or "-".
void WriteText(const std::vector<ControlRow>& rows, Output& out) {
  for (const ControlRow& row : rows) {
    std::string found = row.types ? std::to_string(*row.types) + " types" : row.code ? std::to_string(*row.code) : "-";
    std::string marks = std::string(row.safeForScripting ? "S" : "-") + (row.safeForInitializing ? "I" : "-") +
                        (row.killBit ? "K" : "-");
    std::string problems;
    for (const std::string& problem : row.problems) problems += (problems.empty() ? "" : ",") + problem;
    if (problems.empty()) problems = "-";
    char columns[160];
    std::snprintf(columns, sizeof columns, "  %-9s  %-9s  %s  %-16s  ", row.status.c_str(), found.c_str(), marks.c_str(),
                  problems.c_str());
    out.Utf8(row.clsidText + columns + "\"" + row.serverExpanded + "\"  " + row.name + "\r\n");
  }
}

}  // namespace

int RunList(const ListOptions& options, Output& out, Output& err) {
  RegistryView view = OwnView();
  if (options.view) {
    if (*options.view != 32 && *options.view != 64) {
      Fail(err, "--view is 32 or 64");
      return EXIT_USAGE;
    }
    view = static_cast<RegistryView>(*options.view);
  }
  if (!ViewExists(view)) return Fail(err, "this machine has no 64-bit registry view");

  // The check's worker loads the libraries while this process reads the registry.
  std::optional<ControlCheck> check;
  if (options.check) check.emplace(view);
  std::vector<ControlRow> rows;
  if (int rc = ReadControlRows(view, rows); rc < 0)
    return Fail(err, std::string("the catalogue of controls can't be read: ") + ErrorMessage(rc));
  // The static steps too, while the worker goes on.
  if (check && options.staticSteps) CheckStaticSteps(view, rows);
  if (check) check->Finish(rows);
  if (options.probe) ProbeControlRows(view, rows, TimeoutMs(options.timeoutSeconds));
  FindProblems(rows);

  size_t ok = 0, failed = 0, broken = 0, scriptable = 0;
  for (const ControlRow& row : rows) {
    if (row.status == "ok") ++ok;
    else if (row.status != "unchecked") ++failed;
    if (!row.problems.empty()) ++broken;
    if (ScriptableWithoutKillBit(row)) ++scriptable;
  }
  if (options.json) WriteRowsJson(rows, view, out);
  else if (options.csv) WriteCsv(rows, out);
  else {
    WriteText(rows, out);
    out.Utf8(std::to_string(rows.size()) + " controls, " + std::to_string(ok) + " ok, " + std::to_string(failed) +
             " failed" + (options.check ? "" : " (not checked)") + ", " + std::to_string(broken) + " broken, " +
             std::to_string(scriptable) + " safe for scripting without a kill bit\r\n");
  }
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return options.check && broken > 0 ? EXIT_SOME_FAILED : EXIT_OK;
}
