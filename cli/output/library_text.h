#pragma once
// Implemented in cli/output/library_text.cpp and cli/output/library_json.cpp.
#include <string>

#include "cli/output/output.h"
#include "typelib/model.h"

// The library as the dialog shows it: the library report, an empty line, then the lower tree
// line for line, two blanks of indentation per level below the first. With reports, a line
// whose record has a report is followed by it, each of its lines written as "| " after the
// tree line's indentation.
void WriteLibraryText(const LibraryInfo& info, bool reports, Output& out);

// The same as one JSON document: {"schema": 1, "file", "report", "tree": [{"text", "report"
// (where the line has one), "children"}]}, each type of the tree's top level on a line of its
// own. file is the library's path, in UTF-8.
void WriteLibraryJson(const LibraryInfo& info, const std::string& file, Output& out);
