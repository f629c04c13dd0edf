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

void WriteLibraryText(const LibraryInfo& info, bool reports, Output& out) {
  out.Ansi(LibraryReport(info));
  out.Utf8("\r\n");
  TextSink sink(out, reports);
  BuildLibraryLines(info, sink);
}
