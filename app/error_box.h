#pragma once
// Implemented in app/error_box.cpp.

// Shows the message of an error code in a modal box titled "Application Error", owned by
// the active window. Returns the box's result (IDOK, or 0 when it can't be shown).
int ShowError(int code);
