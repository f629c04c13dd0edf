#include "cli/output/library_text.h"

#include <string_view>

#include "present/library_lines.h"
#include "present/reports.h"

namespace {

// Writes each report line as indentation, "| " and the line.
void WriteReport(std::string_view report, std::string_view indent, Output& out) {
  while (!report.empty()) {
    size_t end = report.find("\r\n");
    std::string_view line = report.substr(0, end);
    out.Ansi(indent);
    out.Ansi("| ");
    out.AnsiLine(line);
    if (end == std::string_view::npos) break;
    report.remove_prefix(end + 2);
  }
}

class TextSink final : public LineSink {
 public:
  TextSink(Output& out, bool reports) : out_(out), reports_(reports) {}

  void AddLine(int level, const char* text, const void* record) override {
    indent_.assign(2 * (level > 1 ? level - 1 : 0), ' ');
    out_.Ansi(indent_);
    out_.AnsiLine(text);
    if (!reports_) return;
    if (const char* report = RecordReport(static_cast<const DocHeader*>(record))) WriteReport(report, indent_, out_);
  }

 private:
  Output& out_;
  bool reports_;
  std::string indent_;
};

}  // namespace

std::string LibraryReportText(const LibraryInfo& info, const std::wstring& file) {
  std::string report = AnsiToUtf8(LibraryReport(info));
  if (!info.serverFile) return report;
  // The report's own line of the file, which it holds whole unless the report was cut there.
  const std::string shown = "\r\nFile = " + AnsiToUtf8(info.serverFile) + "\r\n";
  if (size_t at = report.find(shown); at != std::string::npos)
    report.replace(at, shown.size(), "\r\nFile = " + WideToUtf8(file) + "\r\n");
  return report;
}

void WriteLibraryText(const LibraryInfo& info, const std::wstring& file, bool reports, Output& out) {
  out.Utf8(LibraryReportText(info, file));
  out.Utf8("\r\n");
  TextSink sink(out, reports);
  BuildLibraryLines(info, sink);
}
