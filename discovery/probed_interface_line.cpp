#include "common/guid_text.h"
#include "common/text.h"
#include "discovery/interface_probe.h"
#include "present/line_text.h"
#include "resources/resource_ids.h"

const char* ProbedInterfaceLine(const InterfaceEntry& entry) {
  // A name too long for the line is cut at the buffer's end, identifier and all.
  FormatText(lineText, LINE_TEXT_SIZE, "%s %s", entry.name ? entry.name : "<none>", GuidText(entry.iid).c_str());
  return lineText;
}

void ShowProbedInterface(HWND dialog, const InterfaceEntry* entry) {
  if (entry) SetWindowTextA(GetDlgItem(dialog, ID_UPPER_PANE), ProbedInterfaceLine(*entry));
}
