#pragma once
// Implemented in discovery/control_catalogue.cpp, control_names.cpp and control_tree.cpp
// (FillControlTree).
#include <windows.h>

#include <string_view>
#include <vector>

struct InterfaceEntry;

constexpr int MAX_CONTROLS = 600;

// One registered control.
struct ControlEntry {
  CLSID clsid;
  char* name;                         // full user type name, or "<none>"
  InterfaceEntry* probedInterfaces;   // null until probed
};

// The controls the upper tree shows; its top-level items point into it, so entries never move
// once sorted.
extern ControlEntry controlCatalogue[MAX_CONTROLS];

// Fills entries with the classes of CATID_Control. The count, or ERR_NO_MEMORY,
// ERR_TOO_MANY_LIBRARIES (all capacity entries valid), ERR_NO_CATEGORY_MANAGER, ERR_NO_CLASS_ENUM.
int EnumerateControls(ControlEntry* entries, int capacity);

// Every class of CATID_Control, with no cap, in the enumerator's order. The count, or
// ERR_NO_MEMORY, ERR_NO_CATEGORY_MANAGER or ERR_NO_CLASS_ENUM with out emptied.
int ReadControls(std::vector<ControlEntry>& out);

// Orders two ControlEntry records by name, ASCII letters folded to lower case, bytes unsigned.
int CompareControlNames(const void* a, const void* b);

// The same name by CompareControlNames' rule (ASCII letters folded, nothing else), compared in
// UTF-16 so that a name outside the ANSI code page is told apart.
bool IsSameControlName(std::wstring_view a, std::wstring_view b);

// Sorts entries by CompareControlNames, as the upper tree shows them (equal names in no
// particular order).
void SortControls(ControlEntry* entries, int count);

// Reads the catalogue, sorts it and puts it into the upper tree, each control with an empty
// placeholder child. Returns the number of controls shown.
int FillControlTree(HWND tree);

// True when record is an entry of controlCatalogue (and not a probed interface).
bool IsCatalogueEntry(const void* record);
