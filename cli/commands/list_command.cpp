#include "cli/commands/list_command.h"

#include "cli/command_line/command.h"

#include <algorithm>
#include <vector>

#include "cli/output/control_row.h"
#include "cli/output/csv_field.h"
#include "cli/output/exit_codes.h"
#include "cli/workers/health_sweeps.h"
#include "cli/output/json_output.h"
#include "cli/workers/sweep_progress.h"
#include "cli/workers/worker.h"
#include "common/error_codes.h"

namespace {

using Json = nlohmann::json;

// A list of words joined by the separator.
std::string Joined(const Json& words, const char* separator) {
  std::string joined;
  for (const Json& word : words) joined += (joined.empty() ? "" : separator) + word.get<std::string>();
  return joined;
}

Json RowJson(const ControlHealth& row) {
  Json values = Json::object();
  for (const RowField& field : RowFields()) values[field.name] = field.value(row);
  return values;
}

// Texts as they are, null as nothing, words joined by "; ", the rest (numbers, true and false,
// records) as JSON text.
std::string CsvCell(const RowField& field, const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return CsvField(value.get<std::string>());
  if (field.kind == FieldKind::Words) return CsvField(Joined(value, "; "));
  return CsvField(value.dump());
}

void WriteCsv(const std::vector<ControlHealth>& rows, Output& out) {
  std::string header;
  for (const RowField& field : RowFields()) header += (header.empty() ? "" : ",") + std::string(field.name);
  out.Utf8(header + "\r\n");
  for (const ControlHealth& row : rows) {
    std::string line;
    for (const RowField& field : RowFields()) line += (line.empty() ? "" : ",") + CsvCell(field, field.value(row));
    out.Utf8(line + "\r\n");
  }
}

void WriteRowsJson(const std::vector<ControlHealth>& rows, RegistryView view, Output& out) {
  Json controls = Json::array();
  for (const ControlHealth& row : rows) controls.push_back(RowJson(row));
  Json document = {{"schema", 1},
                   {"architecture", sizeof(void*) == 8 ? "x64" : "x86"},
                   {"view", static_cast<int>(view)},
                   {"controls", std::move(controls)}};
  for (const DocumentField& field : CollectionFields()) document[field.name] = field.value();
  WriteJson(document, out);
}

// What a field shows in its text column: a flag its letter or "-", a number with what follows
// it, words joined by commas; nothing when it is null.
std::string TextOf(const RowField& field, const Json& value) {
  if (field.kind == FieldKind::Flag) return value == true ? field.text.form : "-";
  if (value.is_null()) return "";
  if (field.kind == FieldKind::Number) return value.dump() + field.text.form;
  if (field.kind == FieldKind::Words) return Joined(value, ",");
  return value.get<std::string>();
}

// The fields that the text line shows, by column and order there.
std::vector<const RowField*> TextFields() {
  std::vector<const RowField*> shown;
  for (const RowField& field : RowFields())
    if (field.text.column > 0) shown.push_back(&field);
  std::sort(shown.begin(), shown.end(), [](const RowField* a, const RowField* b) {
    return a->text.column != b->text.column ? a->text.column < b->text.column : a->text.order < b->text.order;
  });
  return shown;
}

// Columns on the screen: one for each character (UTF-8's bytes that begin one).
size_t Width(const std::string& text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// The byte offset of the character at that column.
size_t OffsetOf(const std::string& text, size_t column) {
  size_t offset = 0;
  for (size_t seen = 0; offset < text.size(); ++offset)
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80 && seen++ == column) break;
  return offset;
}

// The text in at most width columns: its beginning and its end, "..." for what was left out.
std::string ShortenedInMiddle(const std::string& text, size_t width) {
  const size_t length = Width(text);
  if (length <= width || width <= 3) return text;
  // More of the end, which names the file.
  const size_t head = (width - 3) / 3, tail = width - 3 - head;
  return text.substr(0, OffsetOf(text, head)) + "..." + text.substr(OffsetOf(text, length - tail));
}

std::string CutAtEnd(const std::string& text, size_t width) {
  if (Width(text) <= width || width <= 3) return text;
  return text.substr(0, OffsetOf(text, width - 3)) + "...";
}

// A header line, then one line per row, its columns two blanks apart and each as wide as its
// longest text; the path and then the name give way so that the line fits kTextWidth.
void WriteText(const std::vector<ControlHealth>& rows, Output& out) {
  const std::vector<const RowField*> shown = TextFields();
  const std::span<const TextColumn> columns = TextColumns();
  std::vector<std::vector<std::string>> cells;
  std::vector<size_t> widths(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) widths[i] = Width(columns[i].header);
  for (const ControlHealth& row : rows) {
    std::vector<std::string> texts(columns.size());
    for (const RowField* field : shown) {
      std::string text = TextOf(*field, field->value(row));
      std::string& cell = texts[field->text.column - 1];
      if (!cell.empty() && !text.empty() && field->kind != FieldKind::Flag) cell += ' ';
      cell += text;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      if (texts[i].empty()) texts[i] = columns[i].empty;
      if (columns[i].mark) texts[i] += columns[i].mark(row);
      widths[i] = std::max(widths[i], Width(texts[i]));
    }
    cells.push_back(std::move(texts));
  }
  // The room that the columns which give way share: the line's width less the others and the
  // blanks between. The path keeps at least kNarrowest, and leaves the rest to the name.
  constexpr size_t kNarrowest = 20;
  size_t others = 2 * (columns.size() - 1), path = 0, name = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].givesWay == GivesWay::No) others += widths[i];
    if (columns[i].givesWay == GivesWay::InMiddle) path = i;
    if (columns[i].givesWay == GivesWay::AtEnd) name = i;
  }
  const size_t room = others < kTextWidth ? kTextWidth - others : 0;
  widths[path] = std::min(widths[path], std::max(kNarrowest, room > widths[name] ? room - widths[name] : 0));
  widths[name] = std::min(widths[name], std::max(kNarrowest, room > widths[path] ? room - widths[path] : 0));

  auto writeLine = [&](const std::vector<std::string>& texts) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string text = texts[i];
      if (columns[i].givesWay == GivesWay::InMiddle) text = ShortenedInMiddle(text, widths[i]);
      if (columns[i].givesWay == GivesWay::AtEnd) text = CutAtEnd(text, widths[i]);
      if (i + 1 < columns.size()) text.append(widths[i] - std::min(widths[i], Width(text)) + 2, ' ');
      line += text;
    }
    out.Utf8(line + "\r\n");
  };
  std::vector<std::string> headers;
  for (const TextColumn& column : columns) headers.push_back(column.header);
  writeLine(headers);
  for (const std::vector<std::string>& texts : cells) writeLine(texts);
}

}  // namespace

int RunList(const ListOptions& options, Output& out, Output& err) {
  const RegistryView view = options.view ? static_cast<RegistryView>(*options.view) : OwnView();
  if (!ViewExists(view)) return Fail(err, "this machine has no 64-bit registry view");

  // The check's worker loads the libraries while this process reads the registry.
  const unsigned jobs = options.jobs.value_or(DefaultJobs());
  std::optional<ControlCheck> check;
  if (options.check) check.emplace(view, jobs);
  std::vector<ControlHealth> rows;
  if (Outcome read = Outcome::FromDialogResult(ReadControlHealth(view, rows)); read.Failed())
    return Fail(err, std::string("the catalogue of controls can't be read: ") + read.Message());
  // The static steps too, while the worker goes on.
  if (check && options.staticSteps) CheckStaticSteps(view, rows);
  if (check) {
    ProgressLine progress("checked", rows.size(), "controls", options.quiet);
    check->Finish(rows, [&](size_t done) { progress.Update(done); });
  }
  if (options.probe) {
    ProgressLine progress("probed", rows.size(), "controls", options.quiet);
    ProbeControlRows(view, rows, TimeoutMs(options.timeoutSeconds), jobs, [&](size_t done) { progress.Update(done); });
  }
  FindProblems(rows);

  // A control with any problem counts as failed, as the exit code of --check counts it.
  size_t failed = 0, scriptable = 0;
  for (const ControlHealth& row : rows) {
    if (!row.problems.empty()) ++failed;
    if (ScriptableWithoutKillBit(row)) ++scriptable;
  }
  if (options.json) WriteRowsJson(rows, view, out);
  else if (options.csv) WriteCsv(rows, out);
  else {
    WriteText(rows, out);
    out.Utf8(std::to_string(rows.size()) + " controls: " + std::to_string(rows.size() - failed) + " ok, " +
             std::to_string(failed) + " failed (libraries " + (options.check ? "checked" : "not checked") +
             (options.probe ? ", instances probed" : "") + "), " + std::to_string(scriptable) +
             " safe for scripting without a kill bit (marked !)\r\n");
  }
  if (!out.Flush()) return Fail(err, "the output could not be written");
  return options.check && failed > 0 ? EXIT_SOME_FAILED : EXIT_OK;
}

namespace {

constexpr OptionDeclaration kListOptions[] = {
    {"--check", OptionKind::Flag},
    {"--json", OptionKind::Form},
    {"--csv", OptionKind::Form},
    {"--probe", OptionKind::Flag},
    {"--view", OptionKind::View},
    {"--timeout", OptionKind::Seconds, "--probe",
     "--timeout is how long --probe waits for each instance: give it with --probe"},
    {"--jobs", OptionKind::Jobs, "--check --probe",
     "--jobs is how many sweeps of --check or --probe run at once: give it with one of them"},
    {"--quiet", OptionKind::Flag},
    {"--bench-without-static-steps", OptionKind::Hidden},
};

int RunListCommand(const GivenArguments& given, Output& out, Output& err) {
  ListOptions options;
  options.check = given.Flag("--check");
  options.json = given.Flag("--json");
  options.csv = given.Flag("--csv");
  options.probe = given.Flag("--probe");
  options.view = given.View("--view");
  options.timeoutSeconds = given.Seconds("--timeout", options.timeoutSeconds);
  options.jobs = given.Jobs("--jobs");
  options.quiet = given.Flag("--quiet");
  // The benchmark's floor: --check without doctor's static steps.
  options.staticSteps = !given.Flag("--bench-without-static-steps");
  return RunList(options, out, err);
}

}  // namespace

extern const Command listCommand = {
    {"list", "List every registered control, with no cap",
     "list [--check] [--probe [--timeout SECONDS]] [--json | --csv] [--view 32|64] [--jobs N] [--quiet]",
     R"(  --check            load each control's library as the dialog would; exit 3 on a problem
  --probe            create each instance in a worker and ask it for IObjectSafety
  --timeout SECONDS  how long --probe waits for each instance (default 10)
  --json             write one JSON document
  --csv              write CSV (RFC 4180) with a header row
  --view 32|64       the registry view to list (this program's own by default)
  --jobs N           sweeps of --check and --probe at once (default: the processors, at most 8)
  --quiet            write no progress to the console
)",
     R"(Exit codes: 0 listed (with --check: no control has a problem); 1 the catalogue can't be read
or the view doesn't exist; 2 usage error; 3 with --check, some control has a problem.
)",
     R"(ctrlscope-cli list
ctrlscope-cli list --check
ctrlscope-cli list --check --csv > controls.csv
ctrlscope-cli list --json > before.json
ctrlscope-cli list --check --probe --timeout 30 --json > after.json
ctrlscope-cli list --view 32
)"},
    kListOptions, RunListCommand, kNoTraits};
