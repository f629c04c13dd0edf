#pragma once
// Input as a user gives it: the mouse through the platform's input queue (SendInput), at the
// point on the screen where the window shows; keys as the key messages the focused window gets.
#include <windows.h>

// Brings the window's top-level window to the front, waits until the window itself is what
// lies under the point, then moves the mouse there and clicks the left button. False when the
// point stayed covered or off the window.
bool ClickAt(HWND window, POINT client);
bool DoubleClickAt(HWND window, POINT client);

// The centre of a rectangle in the window's client area.
POINT CentreOf(const RECT& rect);

// Clicks the middle of a control (a button, say).
bool ClickWindow(HWND window);

// Presses and releases a key on the window that has the keyboard focus in the thread of
// window. Key messages are posted to it, so that only the program under test can receive them,
// whatever else the display shows.
bool PressKey(HWND window, WORD virtualKey);

// The window that has the keyboard focus in the thread that owns window, or null.
HWND FocusOf(HWND window);
