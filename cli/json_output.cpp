#include "cli/json_output.h"

namespace {

void WriteLines(const std::string& text, Output& out) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  lines += "\r\n";
  out.Utf8(lines);
}

}  // namespace

void WriteJson(const nlohmann::json& document, Output& out) { WriteLines(document.dump(2), out); }

void WriteJson(const nlohmann::ordered_json& document, Output& out) { WriteLines(document.dump(2), out); }
