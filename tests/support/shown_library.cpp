/*
 * Sends one library through the line builders, the window's tree and the report formatters in
 * turn; each report is copied into a string, and records without one are left out.
 */
#include "support/shown_library.h"

#include "present/library_lines.h"
#include "present/library_tree.h"
#include "present/reports.h"
#include "support/model_walk.h"

ShownLibrary ShowWholeLibrary(LibraryInfo& info, const LibraryWindow& window) {
  ShownLibrary shown;
  LineRecorder recorder;
  BuildLibraryLines(info, recorder);
  shown.lines = std::move(recorder.lines);
  FillLibraryTree(window.dialog, info);
  shown.reports.push_back(LibraryReport(info));
  ForEachRecord(info, [&](const DocHeader* record) {
    if (const char* report = RecordReport(record)) shown.reports.push_back(report);
  });
  return shown;
}
