#pragma once
// Everything the program shows of a loaded library, by every road that composes it in a buffer.
#include <string>
#include <vector>

#include "support/library_window.h"
#include "support/tree_outline.h"
#include "typelib/model.h"

struct ShownLibrary {
  std::vector<TreeLine> lines;       // the lower tree's lines, as the builders put them into a sink
  std::vector<std::string> reports;  // the library's report, then every record's that has one
};

// Builds the lower tree's lines into a sink, fills the window's tree and upper pane once as the
// dialog does, and formats the library's report and every record's (RecordReport).
ShownLibrary ShowWholeLibrary(LibraryInfo& info, const LibraryWindow& window);
