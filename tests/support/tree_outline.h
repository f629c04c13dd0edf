#pragma once
// The lower tree's lines as text, read back from a real tree view or recorded from the
// builders, so that both can be compared with one expected outline.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "present/line_sink.h"
#include "typelib/model.h"

struct TreeLine {
  HTREEITEM item;          // null for a recorded line
  std::string text;
  int level;               // 1 for a top-level item
  const void* record;      // the item data

  bool operator==(const TreeLine& other) const {
    return text == other.text && level == other.level && record == other.record;
  }
};

// Every item in display order (parent before children, siblings in order).
std::vector<TreeLine> ReadTreeLines(HWND tree);

// The lines as indented text: two blanks per level below the first, one line each. A line
// that carries a model record ends with " [kind name]", from the record's tag and name.
std::string OutlineText(const std::vector<TreeLine>& lines);
std::string ReadOutline(HWND tree);

// The words the outline uses for a record's tag.
std::string RecordLabel(const DocHeader* record);

// Keeps every line a builder adds.
class LineRecorder final : public LineSink {
 public:
  void AddLine(int level, const char* text, const void* record) override {
    lines.push_back({nullptr, text, level, record});
  }
  std::vector<TreeLine> lines;
};

// The lines BuildLibraryLines makes of info, with no window involved.
std::vector<TreeLine> BuiltLines(const LibraryInfo& info);
std::string BuiltOutline(const LibraryInfo& info);

// An expected outline written as an indented raw string; the line break after the opening
// delimiter is not part of it.
inline std::string Outline(const char* text) { return text[0] == '\n' ? text + 1 : text; }
