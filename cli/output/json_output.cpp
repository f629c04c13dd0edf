#include "cli/output/json_output.h"

void WriteJson(const nlohmann::json& document, Output& out) {
  std::string text = document.dump(2);
  std::string lines;
  lines.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  lines += "\r\n";
  out.Utf8(lines);
}
