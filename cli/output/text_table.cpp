#include "cli/output/text_table.h"

#include <algorithm>
#include <optional>

namespace {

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
  if (length <= width || width <= 3) return text.substr(0, OffsetOf(text, width));
  // More of the end, which names the file.
  const size_t head = (width - 3) / 3, tail = width - 3 - head;
  return text.substr(0, OffsetOf(text, head)) + "..." + text.substr(OffsetOf(text, length - tail));
}

std::string CutAtEnd(const std::string& text, size_t width) {
  if (Width(text) <= width || width <= 3) return text.substr(0, OffsetOf(text, width));
  return text.substr(0, OffsetOf(text, width - 3)) + "...";
}

// The words (joined by ", ") that fit width with " +N" for the rest, the first one always.
std::string ShortenedWithCount(const std::string& text, size_t width) {
  if (Width(text) <= width) return text;
  std::vector<std::string> words;
  for (size_t start = 0;;) {
    const size_t comma = text.find(", ", start);
    words.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  std::string kept = words[0];
  size_t taken = 1;
  for (; taken < words.size(); ++taken) {
    const std::string longer = kept + ", " + words[taken];
    const std::string rest = taken + 1 < words.size() ? " +" + std::to_string(words.size() - taken - 1) : "";
    if (Width(longer + rest) > width) break;
    kept = longer;
  }
  return taken < words.size() ? kept + " +" + std::to_string(words.size() - taken) : kept;
}

std::string Shortened(const std::string& text, GivesWay givesWay, size_t width) {
  switch (givesWay) {
    case GivesWay::InMiddle: return ShortenedInMiddle(text, width);
    case GivesWay::AtEnd: return CutAtEnd(text, width);
    case GivesWay::WithCount: return ShortenedWithCount(text, width);
    default: return text;
  }
}

}  // namespace

void WriteTextTable(const std::vector<TableColumn>& columns, const std::vector<std::vector<std::string>>& rows,
                    Output& out) {
  std::vector<std::string> headers;
  for (const TableColumn& column : columns) headers.push_back(column.header);
  // The words first, so that a column is as wide as its widest text after shortening.
  std::vector<std::vector<std::string>> cells = rows;
  std::vector<size_t> widths(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    widths[i] = Width(headers[i]);
    for (std::vector<std::string>& row : cells) {
      if (columns[i].givesWay == GivesWay::WithCount) row[i] = ShortenedWithCount(row[i], columns[i].width);
      widths[i] = std::max(widths[i], Width(row[i]));
    }
  }
  // The room that the path and the name share: the line's width less the other columns and the
  // blanks between. The path keeps at least kNarrowest (or half the room when that is less) and
  // leaves the rest to the name.
  constexpr size_t kNarrowest = 20;
  size_t others = 2 * (columns.size() - 1);
  std::optional<size_t> path, name;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].givesWay == GivesWay::InMiddle) path = i;
    else if (columns[i].givesWay == GivesWay::AtEnd) name = i;
    else others += widths[i];
  }
  const size_t room = others < kTextWidth ? kTextWidth - others : 0;
  const size_t nameWants = name ? widths[*name] : 0;
  if (path) widths[*path] = std::min(widths[*path], std::max(std::min(kNarrowest, room / 2), room - std::min(room, nameWants)));
  if (name) widths[*name] = std::min(widths[*name], room - (path ? widths[*path] : 0));

  auto writeLine = [&](const std::vector<std::string>& texts) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
      std::string text = Shortened(texts[i], columns[i].givesWay, widths[i]);
      if (i + 1 < columns.size()) text.append(widths[i] - std::min(widths[i], Width(text)) + 2, ' ');
      line += text;
    }
    out.Utf8(line + "\r\n");
  };
  writeLine(headers);
  for (const std::vector<std::string>& texts : cells) writeLine(texts);
}

void WriteTextLine(const std::vector<std::string>& parts, Output& out) {
  std::string line;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string part = parts[i] + (last ? "" : ",");
    if (!line.empty() && Width(line) + 1 + Width(part) > kTextWidth) {
      out.Utf8(line + "\r\n");
      line.clear();
    }
    line += (line.empty() ? "" : " ") + part;
  }
  out.Utf8(line + "\r\n");
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}
