#pragma once
// Implemented in bench/report_bench.cpp.

// Run in the crowded copy of the prefix: `report` of 500 generated lists of its controls (as
// list --check --json writes them) against reading and parsing the same files; prints
// "report: ratio". Keeps that page and one of 500 machines by 1,000 controls beside the
// benchmark (ctrlscope-bench-report-*.html) for the browser's load time (make bench).
int RunReportBench();
