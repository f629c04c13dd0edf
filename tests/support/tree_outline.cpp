/*
 * Turns tree lines into text for comparison. ReadTreeLines takes them from a window and BuiltLines
 * from the builders through a LineRecorder; both give the same TreeLine form, which OutlineText
 * formats. Recorded lines have no item handle, and TreeLine's comparison ignores it, so lines from
 * both roads can be equal.
 */
#include "support/tree_outline.h"

#include "present/library_lines.h"

namespace {

HTREEITEM Next(HWND tree, HTREEITEM item, UINT relation) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Adds an item before it descends to its children, and then moves to the next sibling, which gives
// display order. A null first, as for an item without children, adds nothing.
void ReadLevel(HWND tree, HTREEITEM first, int level, std::vector<TreeLine>& lines) {
  for (HTREEITEM item = first; item; item = Next(tree, item, TVGN_NEXT)) {
    // Zeroed, so an item whose text can't be read gives an empty line. Longer text is cut to fit,
    // terminator included.
    char text[4096] = {};
    TVITEMA data = {};
    data.mask = TVIF_TEXT | TVIF_PARAM;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    lines.push_back({item, text, level, reinterpret_cast<const void*>(data.lParam)});
    ReadLevel(tree, Next(tree, item, TVGN_CHILD), level + 1, lines);
  }
}

const char* TagWord(int32_t tag) {
  switch (tag) {
    case TAG_ENUM: return "enum";
    case TAG_RECORD: return "struct";
    case TAG_MODULE: return "module";
    case TAG_INTERFACE: return "interface";
    case TAG_DISPATCH: return "dispatch";
    case TAG_COCLASS: return "coclass";
    case TAG_ALIAS: return "alias";
    case TAG_UNION: return "union";
    case TAG_FUNCTION: return "function";
    case TAG_PROPERTY: return "property";
    case TAG_VARIABLE: return "variable";
    default: return "tag?";
  }
}

}  // namespace

std::vector<TreeLine> ReadTreeLines(HWND tree) {
  std::vector<TreeLine> lines;
  ReadLevel(tree, Next(tree, nullptr, TVGN_ROOT), 1, lines);
  return lines;
}

// The record must not be null; a null name is shown as "(null)".
std::string RecordLabel(const DocHeader* record) {
  return std::string(TagWord(record->tag)) + " " + (record->name ? record->name : "(null)");
}

std::string OutlineText(const std::vector<TreeLine>& lines) {
  std::string outline;
  for (const TreeLine& line : lines) {
    // Level 1 gets no blanks and level 3 gets four. A level below 1 would turn into a huge count.
    outline.append(2 * (line.level - 1), ' ');
    outline += line.text;
    // The item data is read as a DocHeader, so a line may carry nothing but a model record or
    // null.
    if (line.record) outline += " [" + RecordLabel(static_cast<const DocHeader*>(line.record)) + "]";
    outline += "\n";
  }
  return outline;
}

std::string ReadOutline(HWND tree) { return OutlineText(ReadTreeLines(tree)); }

std::vector<TreeLine> BuiltLines(const LibraryInfo& info) {
  LineRecorder recorder;
  BuildLibraryLines(info, recorder);
  return recorder.lines;
}

std::string BuiltOutline(const LibraryInfo& info) { return OutlineText(BuiltLines(info)); }
