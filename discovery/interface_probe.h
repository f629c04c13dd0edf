#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

struct ControlEntry;

// One node of an interface list; every list ends in an empty terminator node.
struct InterfaceEntry {
  int32_t tag;  // TAG_PROBED_INTERFACE in a probed list
  GUID iid;
  char* name;
  InterfaceEntry* next;
};

// The interfaces registered under HKEY_CLASSES_ROOT\Interface that have a name; null until
// the dialog has read them.
extern InterfaceEntry* interfaceList;

InterfaceEntry* BuildInterfaceList();

// At a control's first expansion: removes the placeholder, creates an instance, and adds
// one child per listed interface that the instance answers to, sorted by name.
void ProbeInterfaces(HWND dialog, HTREEITEM item, ControlEntry* entry, const InterfaceEntry* list);

// Puts "name {IID}" into the dialog's upper pane.
void ShowProbedInterface(HWND dialog, const InterfaceEntry* entry);
