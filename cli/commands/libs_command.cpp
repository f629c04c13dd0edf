#include "cli/commands/libs_command.h"

#include "cli/command_line/command.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "cli/output/control_row.h"
#include "cli/output/csv_field.h"
#include "cli/output/exit_codes.h"
#include "cli/workers/health_sweeps.h"
#include "cli/output/json_output.h"
#include "cli/workers/sweep_progress.h"
#include "cli/workers/worker_protocol.h"
#include "cli/workers/worker_sweep.h"
#include "common/text.h"
#include "discovery/control_health.h"
#include "discovery/registered_libraries.h"

namespace {

using Json = nlohmann::json;

struct LibraryRow {
  RegisteredLibrary library;
  LibraryCheck check;
};

const char* ViewName(RegistryView view) {
  return view == RegistryView::Bits32 ? "32-bit processes" : "64-bit processes";
}

// Loads each row's library, as the view's processes find it, in workers that go on past one
// that crashes or stalls.
void CheckRows(std::vector<LibraryRow>& rows, RegistryView view, const LibsOptions& options) {
  std::vector<std::string> keys;
  std::vector<size_t> rowOfKey;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (FileForView(rows[i].library, view)) {
      keys.push_back(LibraryKey(rows[i].library));
      rowOfKey.push_back(i);
    } else {
      rows[i].check = {LibraryStatus::Error, std::nullopt, std::string("no file is registered for ") + ViewName(view),
                       std::nullopt};
    }
  }
  auto answered = [&](size_t i, const std::string& line) {
    std::optional<LibraryCheck> check = ReadLibraryLine(line);
    if (check) rows[rowOfKey[i]].check = std::move(*check);
    return check.has_value();
  };
  auto failed = [&](size_t i, const WorkerFailure& failure) {
    LibraryStatus status = failure.kind == WorkerFailure::Kind::Hung ? LibraryStatus::Hung : LibraryStatus::Crashed;
    rows[rowOfKey[i]].check = LibraryWorkerFailed(status, failure.said);
  };
  ProgressLine progress("checked", keys.size(), "libraries", options.quiet);
  SweepInSlices({}, {L"libcheck", std::to_wstring(static_cast<int>(view))}, kLoadStallMs,
                options.jobs.value_or(DefaultJobs()), keys, answered, failed,
                [&](size_t done) { progress.Update(done); });
}

std::string VersionText(const RegisteredLibrary& library) {
  return FormattedText("%x.%x", library.major, library.minor);
}

std::string LcidText(const RegisteredLibrary& library) {
  return FormattedText("%lx", static_cast<unsigned long>(library.lcid));
}

Json FileJson(const std::optional<RegisteredFile>& file) {
  if (!file) return nullptr;
  return {{"registered", WideToUtf8(file->registered)},
          {"expanded", WideToUtf8(file->expanded)},
          {"exists", file->exists}};
}

Json RowJson(const LibraryRow& row, bool checked) {
  const RegisteredLibrary& library = row.library;
  Json values = {{"libid", library.libidText},
                 {"version", {{"major", library.major}, {"minor", library.minor}}},
                 {"lcid", library.lcid},
                 {"name", library.name},
                 {"flags", library.flags ? Json(*library.flags) : Json(nullptr)},
                 {"helpDir", library.helpDir},
                 {"win32", FileJson(library.win32)},
                 {"win64", FileJson(library.win64)}};
  if (checked) {
    values["status"] = LibraryStatusText(row.check.status);
    values["types"] = row.check.types ? Json(*row.check.types) : Json(nullptr);
    values["code"] = row.check.error ? Json(static_cast<int>(row.check.error->Code())) : Json(nullptr);
    values["message"] = row.check.message ? Json(*row.check.message) : Json(nullptr);
  }
  return values;
}

void WriteLibsJson(const std::vector<LibraryRow>& rows, RegistryView view, bool checked, Output& out) {
  Json libraries = Json::array();
  for (const LibraryRow& row : rows) libraries.push_back(RowJson(row, checked));
  Json document = {{"schema", 1}};
  for (const DocumentField& field : CollectionFields()) document[field.name] = field.value();
  document["view"] = static_cast<int>(view);
  document["libraries"] = std::move(libraries);
  WriteJson(document, out);
}

// A value as its cell: a text as it is, null as nothing, the rest as JSON text.
std::string CellText(const Json& value) {
  return value.is_null() ? "" : value.is_string() ? value.get<std::string>() : value.dump();
}

// The JSON's fields flat, a record's as "win32.registered", in the JSON's order.
void WriteLibsCsv(const std::vector<LibraryRow>& rows, bool checked, Output& out) {
  std::vector<std::string> fields = {"/libid", "/version/major", "/version/minor", "/lcid", "/name", "/flags",
                                     "/helpDir"};
  for (const char* platform : {"/win32", "/win64"})
    for (const char* part : {"/registered", "/expanded", "/exists"}) fields.push_back(std::string(platform) + part);
  if (checked) fields.insert(fields.end(), {"/status", "/types", "/code", "/message"});
  std::string header;
  for (const std::string& field : fields) {
    std::string name = field.substr(1);
    std::replace(name.begin(), name.end(), '/', '.');
    header += (header.empty() ? "" : ",") + name;
  }
  out.Utf8(header + "\r\n");
  for (const LibraryRow& row : rows) {
    Json flat = RowJson(row, checked).flatten();
    std::string line;
    for (const std::string& field : fields) {
      auto value = flat.find(field);
      line += (line.empty() && &field == &fields.front() ? "" : ",") + CsvField(value == flat.end() ? "" : CellText(*value));
    }
    out.Utf8(line + "\r\n");
  }
}

// One line a library: LIBID, version, locale, name, the file that the view's processes load
// and what was found of it.
void WriteLibsText(const std::vector<LibraryRow>& rows, RegistryView view, bool checked, Output& out) {
  for (const LibraryRow& row : rows) {
    const RegisteredLibrary& library = row.library;
    const RegisteredFile* file = FileForView(library, view);
    std::string line = library.libidText + "  " + VersionText(library) + "  " + LcidText(library) + "  \"" +
                       library.name + "\"  ";
    line += file ? WideToUtf8(file->expanded) + (file->exists ? "" : "  (missing)")
                 : std::string("(none for ") + ViewName(view) + ")";
    if (checked) {
      line += std::string("  ") + LibraryStatusText(row.check.status);
      if (row.check.types) line += " " + std::to_string(*row.check.types) + " types";
      if (row.check.status != LibraryStatus::Ok && row.check.message) line += ": " + *row.check.message;
    }
    out.Utf8(line + "\r\n");
  }
}

bool Failed(const LibraryRow& row) {
  for (const std::optional<RegisteredFile>* file : {&row.library.win32, &row.library.win64})
    if (*file && !(*file)->exists) return true;
  return row.check.status != LibraryStatus::Ok;
}

}  // namespace

int RunLibs(const LibsOptions& options, Output& out, Output& err) {
  const RegistryView view = options.view ? static_cast<RegistryView>(*options.view) : OwnView();
  if (!ViewExists(view)) return Fail(err, "this machine has no 64-bit registry view");

  std::vector<LibraryRow> rows;
  for (RegisteredLibrary& library : ReadRegisteredLibraries()) rows.push_back({std::move(library), {}});
  if (options.check) CheckRows(rows, view, options);

  size_t failed = 0;
  for (const LibraryRow& row : rows) failed += options.check && Failed(row);
  if (options.json) WriteLibsJson(rows, view, options.check, out);
  else if (options.csv) WriteLibsCsv(rows, options.check, out);
  else {
    WriteLibsText(rows, view, options.check, out);
    out.Utf8(std::to_string(rows.size()) + " libraries" +
             (options.check ? ", " + std::to_string(failed) + " failed" : std::string(" (not checked)")) + "\r\n");
  }
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return failed > 0 ? EXIT_SOME_FAILED : EXIT_OK;
}

namespace {

constexpr OptionDeclaration kLibsOptions[] = {
    {"--check", OptionKind::Flag},
    {"--json", OptionKind::Form},
    {"--csv", OptionKind::Form},
    {"--view", OptionKind::View},
    {"--jobs", OptionKind::Jobs, "--check",
     "--jobs is how many sweeps of --check run at once: give it with --check"},
    {"--quiet", OptionKind::Flag},
};

int RunLibsCommand(const GivenArguments& given, Output& out, Output& err) {
  LibsOptions options;
  options.check = given.Flag("--check");
  options.json = given.Flag("--json");
  options.csv = given.Flag("--csv");
  options.view = given.View("--view");
  options.jobs = given.Jobs("--jobs");
  options.quiet = given.Flag("--quiet");
  return RunLibs(options, out, err);
}

}  // namespace

extern const Command libsCommand = {
    {"libs", "List every type library registered on the machine",
     "libs [--check [--jobs N] [--quiet]] [--json | --csv] [--view 32|64]",
     R"(  --check       load each library in a worker; exit 3 when one fails or its file is missing
  --json        write one JSON document
  --csv         write CSV (RFC 4180) with a header row
  --view 32|64  whose registered path to use (this program's own by default)
  --jobs N      sweeps of --check at once (default: the processors, at most 8)
  --quiet       write no progress to the console
)",
     R"(Exit codes: 0 listed (with --check: every library loads); 2 usage error; 3 with --check, a
library doesn't load or a registered file doesn't exist.
)",
     R"(ctrlscope-cli libs
ctrlscope-cli libs --check
ctrlscope-cli libs --json > libraries.json
)"},
    kLibsOptions, RunLibsCommand, kNoTraits};
