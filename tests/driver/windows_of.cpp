/*
 * Finds windows by process, class and caption, and reads their text. The search is a callback that
 * EnumWindows runs for each top-level window, with its criteria and result passed along in a
 * Search.
 */
#include "driver/windows_of.h"

namespace {

struct Search {
  DWORD processId;
  const char* windowClass;
  const char* caption;
  HWND found;
};

bool HasClass(HWND window, const char* windowClass) {
  char name[128] = {};
  GetClassNameA(window, name, sizeof name);
  return lstrcmpiA(name, windowClass) == 0;
}

// TRUE goes on to the next window, FALSE ends the search at the first match. The caption comes
// last because reading it sends a message that may wait up to 10 seconds.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (ProcessOf(window) != search->processId || !IsWindowVisible(window)) return TRUE;
  if (!HasClass(window, search->windowClass)) return TRUE;
  if (search->caption && TextOf(window) != search->caption) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

HWND FindWindowOf(DWORD processId, const char* windowClass, const char* caption) {
  Search search = {processId, windowClass, caption, nullptr};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length)) return {};
  // Leaves room for the closing zero, which the count copied excludes: "Quit" needs 5 characters,
  // and the string is then cut to 4.
  std::string text(length + 1, '\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 10000,
                      &copied);
  text.resize(copied);
  return text;
}

std::vector<HWND> ChildrenOfClass(HWND parent, const char* windowClass) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (HasClass(child, windowClass)) children.push_back(child);
  return children;
}

DWORD ProcessOf(HWND window) {
  // Stays 0 when the handle is no longer a window.
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return processId;
}
