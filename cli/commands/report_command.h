#pragma once
// Implemented in cli/commands/report_command.cpp.
#include <string>
#include <vector>

#include "cli/output/output.h"

struct ReportOptions {
  std::vector<std::wstring> files;  // saved `list --json` outputs; a name may hold * and ?
  std::wstring output;              // the page to write
  std::string title;                // UTF-8; empty: one made of the number of machines
};

// `report`: the saved lists of many machines as one HTML page. The exit code: 0 when the page
// was written, 3 when it shows a control with a problem (as list --check counts them), 1 when a
// file can't be read or is not a saved list, or the page can't be written (nothing is written).
int RunReport(const ReportOptions& options, Output& out, Output& err);

// The files that a name stands for: itself, or the files that its wildcards match, by name.
// Empty when wildcards match nothing.
std::vector<std::wstring> ExpandWildcards(const std::wstring& name);
