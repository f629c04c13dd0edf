/*
 * Calls ShowError with several codes and compares the box it puts up with the expected caption,
 * text and number of buttons. The call returns only when the box is closed, so a second thread
 * finds the box, copies what it shows into a SeenBox and presses OK. The test joins that thread
 * before it looks at the SeenBox, which the thread writes without a lock.
 */
#include "app/error_box.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct SeenBox {
  std::string caption;
  std::string text;
  int buttons = 0;
  bool found = false;
};

BOOL CALLBACK CountChild(HWND child, LPARAM param) {
  auto* seen = reinterpret_cast<SeenBox*>(param);
  char cls[64] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Button") == 0) ++seen->buttons;
  if (lstrcmpiA(cls, "Static") == 0) {
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    // A message box's icon is a Static control too, but without text, so an empty one must not
    // overwrite the message.
    if (text[0]) seen->text = text;
  }
  return TRUE;
}

// Waits, on another thread, for the box of this process to appear, reads it, then presses OK.
SeenBox ReadAndCloseBox() {
  SeenBox seen;
  DWORD deadline = GetTickCount() + 30000;
  while (GetTickCount() < deadline) {
    HWND box = FindWindowA("#32770", "Application Error");
    DWORD pid = 0;
    if (box) GetWindowThreadProcessId(box, &pid);
    // Another process may show a box with the same class and caption; the process id keeps the
    // test from reading and closing that one.
    if (box && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
      seen.found = true;
      char caption[128] = {};
      GetWindowTextA(box, caption, sizeof caption);
      seen.caption = caption;
      EnumChildWindows(box, CountChild, reinterpret_cast<LPARAM>(&seen));
      // Posted rather than sent, so this thread doesn't wait while the box closes.
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      break;
    }
    Sleep(10);
  }
  return seen;
}

}  // namespace

TEST(ShowError, BoxShowsTheCodesMessage) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {-2, "Too may libraries"},
      {-5, "Could not retrieve control's filename [No InprocServer32?]"},
      {-13, "Unknown error"},
      {1, "Unknown error"},
      {static_cast<int>(0x8002802B), "Unknown error"},
  };
  for (const Case& c : cases) {
    SeenBox seen;
    std::thread reader([&] { seen = ReadAndCloseBox(); });
    int result = ShowError(c.code);
    reader.join();
    ASSERT_TRUE(seen.found) << c.code;
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.caption, "Application Error");
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.buttons, 1);
  }
}
