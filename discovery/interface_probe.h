#pragma once
// Implemented in discovery/interface_list.cpp (BuildInterfaceList), interface_probe.cpp
// (ProbeClass), probe_tree.cpp (ProbeInterfaces) and probed_interface_line.cpp.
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

// Creates an instance of the class in this process and asks it for every interface of list
// (null counts as empty). The interfaces it answers to, in list order, as a new probed list
// ending in its terminator; null when no instance can be created, and then, in why if given, the
// platform's answer to the creation (E_OUTOFMEMORY when the list had no room).
InterfaceEntry* ProbeClass(const CLSID& clsid, const InterfaceEntry* list, HRESULT* why = nullptr);

// At a control's first expansion: removes the placeholder, probes the control, and adds one
// child per interface it answers to, sorted by name.
void ProbeInterfaces(HWND dialog, HTREEITEM item, ControlEntry* entry, const InterfaceEntry* list);

// "name {IID}", in the tree builders' line buffer.
const char* ProbedInterfaceLine(const InterfaceEntry& entry);

// Puts the entry's line into the dialog's upper pane.
void ShowProbedInterface(HWND dialog, const InterfaceEntry* entry);
