#pragma once
// A small real window with the controls the library view works on, under their dialog ids.
#include <windows.h>

#include <functional>
#include <string>

// Shown only when asked: without a window manager, Wine waits two seconds for a shown
// top-level window to be withdrawn.
class LibraryWindow {
 public:
  explicit LibraryWindow(bool shown = false);
  ~LibraryWindow();
  LibraryWindow(const LibraryWindow&) = delete;
  LibraryWindow& operator=(const LibraryWindow&) = delete;

  HWND dialog = nullptr;
  HWND tree = nullptr;
  HWND upperPane = nullptr;
  HWND lowerPane = nullptr;
  HWND iconPane = nullptr;
  HWND helpButton = nullptr;
};

std::string WindowText(HWND window);

// Dispatches messages until condition holds or timeoutMs has passed; true when it held.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// Dispatches every message that is waiting now.
void PumpPending();
