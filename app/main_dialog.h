#pragma once
// Implemented in app/main_dialog.cpp.
#include <windows.h>

// Posted by the dialog to itself once it is initialised: read the registry's interface list.
constexpr UINT MSG_LOAD_INTERFACES = WM_APP + 10;

// The main dialog: the control catalogue above, the selected control's type library below.
// TRUE for WM_INITDIALOG, FALSE for every other message.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
