#pragma once
// Implemented in cli/output/report_assets.cpp.

// The report page's one style sheet and one script, the same in every page.
extern const char kReportStyle[];
extern const char kReportScript[];
