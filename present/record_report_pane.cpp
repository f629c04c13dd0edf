/*
 * Shows a record's report; without one, the pane stays unchanged.
 */
#include "present/reports.h"

void ShowRecordReport(HWND pane, const DocHeader* record) {
  if (const char* text = RecordReport(record)) SetWindowTextA(pane, text);
}
