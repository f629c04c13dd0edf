#pragma once
#include <windows.h>
#include <commctrl.h>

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

// Orders two ControlEntry records by name, ASCII letters folded to lower case, bytes unsigned.
int CompareControlNames(const void* a, const void* b);

// Reads the catalogue, sorts it and puts it into the upper tree, each control with an empty
// placeholder child. Returns the number of controls shown.
int FillControlTree(HWND tree);

// True when record is an entry of controlCatalogue (and not a probed interface).
bool IsCatalogueEntry(const void* record);
