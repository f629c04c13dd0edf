#pragma once
// Implemented in app/pane_escape.cpp.
#include <windows.h>

// A multiline edit in a dialog takes every key, and on Escape it posts WM_CLOSE to the dialog.
// Made to leave Escape to the dialog manager, the pane lets Escape become IDCANCEL, which the
// main dialog ignores, as it does wherever else the focus is.
void LeaveEscapeToDialog(HWND pane);
