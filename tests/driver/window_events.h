#pragma once
// The windows that another process creates, shows and destroys, seen from outside it through a
// WinEvent hook set before the process runs, so that a program that ends before its window is
// found still tells how far it got. Events arrive while this thread pumps its messages.
#include <windows.h>

#include <string>
#include <vector>

struct WindowEvent {
  DWORD event = 0;          // EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW or EVENT_OBJECT_DESTROY
  HWND window = nullptr;
  std::string windowClass;  // empty when the window was gone before its creation was read
  ULONGLONG tick = 0;       // GetTickCount64() when the event arrived here
};

class WindowEvents {
 public:
  WindowEvents() = default;
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;
  ~WindowEvents();

  // Watches the windows of the process from now on.
  bool Watch(DWORD processId);
  bool Watching() const { return hook_ != nullptr; }
  const std::vector<WindowEvent>& Seen() const { return seen_; }
  bool Created(const char* windowClass) const;

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child, DWORD thread,
                               DWORD time);
  void Record(DWORD event, HWND window);

  HWINEVENTHOOK hook_ = nullptr;
  std::vector<WindowEvent> seen_;
};
