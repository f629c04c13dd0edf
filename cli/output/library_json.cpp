#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cli/output/library_text.h"
#include "present/library_lines.h"
#include "present/reports.h"

namespace {

// A text as a JSON string, escaped by the JSON library.
std::string Quoted(std::string utf8) { return nlohmann::json(std::move(utf8)).dump(); }

// The lines written as the tree's nested objects while the builders make them: a line goes
// among the children of the line made last one level up, as in the dialog's tree, so each
// object stays open until a line at its level or above comes. A large library's tree is
// written without being held whole; each type of the top level begins a line of the output.
class JsonTreeSink final : public LineSink {
 public:
  explicit JsonTreeSink(Output& out) : out_(out) {}

  void AddLine(int level, const char* text, const void* record) override {
    // A line can't go deeper than one below the deepest open one.
    size_t depth = level < 1 ? 0 : static_cast<size_t>(level - 1);
    if (depth > open_.size()) depth = open_.size();
    while (open_.size() > depth) Close();
    if (open_.empty() ? written_ > 0 : open_.back()) out_.Utf8(",");
    if (open_.empty()) out_.Utf8("\r\n");
    if (!open_.empty()) open_.back() = true;
    ++written_;

    std::string line = "{\"text\":" + Quoted(AnsiToUtf8(text));
    if (const char* report = RecordReport(static_cast<const DocHeader*>(record)))
      line += ",\"report\":" + Quoted(AnsiToUtf8(report));
    line += ",\"children\":[";
    out_.Utf8(line);
    open_.push_back(false);
  }

  void End() {
    while (!open_.empty()) Close();
    out_.Utf8(written_ > 0 ? "\r\n]" : "]");
  }

 private:
  void Close() {
    out_.Utf8("]}");
    open_.pop_back();
  }

  Output& out_;
  std::vector<bool> open_;  // for each open line, whether it has a child yet
  size_t written_ = 0;      // lines of the top level
};

}  // namespace

void WriteLibraryJson(const LibraryInfo& info, const std::string& file, Output& out) {
  out.Utf8("{\"schema\":1,\"file\":" + Quoted(file) + ",\"report\":" + Quoted(AnsiToUtf8(LibraryReport(info))) +
           ",\"tree\":[");
  JsonTreeSink sink(out);
  BuildLibraryLines(info, sink);
  sink.End();
  out.Utf8("}\r\n");
}
