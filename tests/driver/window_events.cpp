/*
 * Records window events of a watched process in order of arrival. The system calls OnEvent while
 * the watching thread pumps messages; a shared map leads from the hook to its object, whose Record
 * stores the event.
 */
#include "driver/window_events.h"

#include <map>

namespace {
// The hook procedure gets the hook's handle and no context of its own.
std::map<HWINEVENTHOOK, WindowEvents*>& Watchers() {
  static std::map<HWINEVENTHOOK, WindowEvents*> watchers;
  return watchers;
}
}  // namespace

WindowEvents::~WindowEvents() {
  if (!hook_) return;
  UnhookWinEvent(hook_);
  Watchers().erase(hook_);
}

bool WindowEvents::Watch(DWORD processId) {
  // The range from CREATE to SHOW also takes in DESTROY, which lies between them. Events wait for
  // the message pump, so none can arrive before the map entry below is made.
  hook_ = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, OnEvent, processId, 0,
                          WINEVENT_OUTOFCONTEXT);
  if (hook_) Watchers()[hook_] = this;
  return hook_ != nullptr;
}

bool WindowEvents::Created(const char* windowClass) const {
  for (const WindowEvent& seen : seen_)
    if (seen.event == EVENT_OBJECT_CREATE && lstrcmpiA(seen.windowClass.c_str(), windowClass) == 0) return true;
  return false;
}

void CALLBACK WindowEvents::OnEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG, DWORD, DWORD) {
  // Objects inside a window, such as its caret, raise these events too.
  if (object != OBJID_WINDOW || !window) return;
  auto watcher = Watchers().find(hook);
  if (watcher != Watchers().end()) watcher->second->Record(event, window);
}

void WindowEvents::Record(DWORD event, HWND window) {
  WindowEvent seen;
  seen.event = event;
  seen.window = window;
  seen.tick = GetTickCount64();
  // A window that is gone keeps the class that its creation was read with.
  char name[128] = {};
  if (GetClassNameA(window, name, sizeof name)) {
    seen.windowClass = name;
  } else {
    // The latest match wins, as a handle may be reused by a newer window.
    for (const WindowEvent& earlier : seen_)
      if (earlier.window == window && !earlier.windowClass.empty()) seen.windowClass = earlier.windowClass;
  }
  seen_.push_back(seen);
}
