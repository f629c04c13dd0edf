/*
 * Turns clicks and key presses into input for a window of another program. A click waits until the
 * window is uncovered at the point, then queues the mouse move and the button events together; a
 * key is posted to whichever window has the focus in the target's thread.
 */
#include "driver/user_input.h"

#include "driver/wait.h"

namespace {

INPUT MouseInput(DWORD flags, POINT screen) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  // Absolute positions are given in 65536ths of the primary screen.
  input.mi.dx = MulDiv(screen.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  // The added 1 offsets rounding: on a width of 1920, x = 100 gives 3413, which scales back to
  // 99.99, while 3414 gives 100.02 and so pixel 100.
  input.mi.dy = MulDiv(screen.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  return input;
}

// Asked again on each pass of the wait, so the request for the foreground is repeated until it
// takes effect.
bool UnderPoint(HWND window, POINT screen) {
  HWND top = GetAncestor(window, GA_ROOT);
  if (GetForegroundWindow() != top) SetForegroundWindow(top);
  return WindowFromPoint(screen) == window;
}

bool Click(HWND window, POINT client, int clicks) {
  POINT screen = client;
  if (!ClientToScreen(window, &screen)) return false;
  if (!WaitFor([&] { return UnderPoint(window, screen); })) return false;
  // One move and two events per click: five entries are enough for a double click, no more.
  INPUT inputs[5] = {MouseInput(0, screen)};
  UINT count = 1;
  for (int i = 0; i < clicks; ++i) {
    inputs[count++] = MouseInput(MOUSEEVENTF_LEFTDOWN, screen);
    inputs[count++] = MouseInput(MOUSEEVENTF_LEFTUP, screen);
  }
  return SendInput(count, inputs, sizeof(INPUT)) == count;
}

}  // namespace

bool ClickAt(HWND window, POINT client) { return Click(window, client, 1); }
bool DoubleClickAt(HWND window, POINT client) { return Click(window, client, 2); }

POINT CentreOf(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

bool ClickWindow(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  return ClickAt(window, CentreOf(client));
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool PressKey(HWND window, WORD virtualKey) {
  HWND focus = FocusOf(window);
  if (!focus) return false;
  // Repeat count 1, the scan code, the extended-key bit for the arrow and paging keys; a release
  // also carries "was down" and "going up".
  UINT down = 1 | (MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC) << 16);
  if (virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN) down |= 1u << 24;
  // For the down arrow, scan code 0x50, down is 0x01500001 and up 0xC1500001.
  UINT up = down | (1u << 30) | (1u << 31);
  return PostMessageW(focus, WM_KEYDOWN, virtualKey, static_cast<LPARAM>(down)) &&
         PostMessageW(focus, WM_KEYUP, virtualKey, static_cast<LPARAM>(up));
}
