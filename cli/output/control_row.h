#pragma once
// Implemented in cli/output/control_row.cpp.
#include <nlohmann/json.hpp>

#include <span>
#include <string_view>

#include "discovery/control_health.h"

// A control's row as `list` writes it (JSON, CSV and text) and `diff` compares it, declared
// once: each field's name, the kind of value it holds, what fills it, and where the text line
// shows it.

enum class FieldKind {
  Key,     // the braced CLSID, by which saved rows are matched
  Name,    // the control's name
  Text,    // a string, or null when there is none
  Number,  // an integer, or null
  Flag,    // true or false, or null
  Status,  // a LibraryStatus's text
  Record,  // an object, or null when not filled
  Words,   // a list of short texts
};

// Where the text line shows a field: in its column (1 onwards; 0 for not shown), after the
// fields of lower order there. Form is a flag's letter (shown when it is true, "-" when not) or
// what follows a number.
struct TextPlace {
  int column = 0;
  int order = 0;
  const char* form = "";
};

struct RowField {
  const char* name;  // in JSON and the CSV header
  FieldKind kind;
  FilledBy filledBy;
  nlohmann::json (*value)(const ControlHealth& row);  // null when not known or not filled
  TextPlace text = {};
};

// The text line's columns, in order, each its fields' texts one after the other (blanks
// between, none between flags' letters) under its header, padded to the longest text of the
// column. So that the line fits kTextWidth, the server's path gives way first (shortened in its
// middle), then the name, which comes last (cut at its end).
enum class GivesWay { No, InMiddle, AtEnd };
struct TextColumn {
  const char* header;
  const char* empty;  // shown when the fields give no text
  GivesWay givesWay;
  // A mark that follows the fields' texts and belongs to no field: null for none.
  const char* (*mark)(const ControlHealth& row);
};
constexpr size_t kTextWidth = 120;

// The fields at the top of a list's document that say where and when it was collected: the
// computer's name, and the time (UTC, ISO 8601). They differ between any two runs, so diff and
// the comparison of saved outputs leave them out.
struct DocumentField {
  const char* name;
  nlohmann::json (*value)();
};
std::span<const DocumentField> CollectionFields();

// The fields in the order of the CSV header.
std::span<const RowField> RowFields();
std::span<const TextColumn> TextColumns();

// The first field of the kind (Key, Name and Status have one each); null for none.
const RowField* FieldOfKind(FieldKind kind);
const RowField* FieldNamed(std::string_view name);
