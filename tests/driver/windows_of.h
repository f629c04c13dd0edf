#pragma once
// Finding and reading the windows of another process, as the user sees them.
#include <windows.h>

#include <string>
#include <vector>

// A visible top-level window of the process with the class and, when caption is not null,
// that caption; null when there is none.
HWND FindWindowOf(DWORD processId, const char* windowClass, const char* caption);

// The window's text, through WM_GETTEXT (which the platform carries across processes).
std::string TextOf(HWND window);

// The direct children of a window of the given class, in their order.
std::vector<HWND> ChildrenOfClass(HWND parent, const char* windowClass);

// The process that owns the window.
DWORD ProcessOf(HWND window);
