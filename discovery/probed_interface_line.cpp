#include <ole2.h>

#include "common/guid_text.h"
#include "common/text.h"
#include "discovery/interface_probe.h"
#include "present/tree_items.h"
#include "resources/resource_ids.h"

void ShowProbedInterface(HWND dialog, const InterfaceEntry* entry) {
  if (!entry) return;
  // A name too long for the line is cut at the buffer's end, identifier and all.
  FormatText(lineText, LINE_TEXT_SIZE, "%s %s", entry->name ? entry->name : "<none>", GuidText(entry->iid));
  SetWindowTextA(GetDlgItem(dialog, ID_UPPER_PANE), lineText);
}
