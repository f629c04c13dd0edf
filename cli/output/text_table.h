#pragma once
// Implemented in cli/text_table.cpp.
#include <cstddef>
#include <string>
#include <vector>

#include "cli/output/output.h"

// The text form of `list` and `libs`: a header row, then one line per row, its columns two
// blanks apart and each as wide as its widest text. Every line fits kTextWidth columns: a column
// of words has a width of its own past which it is shortened with a count, and a path (shortened
// in its middle) and then a name (cut at its end) give way to what is left.
constexpr size_t kTextWidth = 120;

// How a column gives way. WithCount keeps the first of its words (joined by ", ") that fit its
// width and counts the rest ("server missing +3").
enum class GivesWay { No, InMiddle, AtEnd, WithCount };

struct TableColumn {
  std::string header;
  GivesWay givesWay = GivesWay::No;
  size_t width = 0;  // WithCount's most columns
};

void WriteTextTable(const std::vector<TableColumn>& columns, const std::vector<std::vector<std::string>>& rows,
                    Output& out);

// The line, ended with CR LF; a line wider than kTextWidth is broken after the ", " before
// each part that would pass it.
void WriteTextLine(const std::vector<std::string>& parts, Output& out);

// "1 control", "2 controls".
std::string Counted(size_t count, const char* one, const char* many);
