/*
 * ShowError turns the code into text and returns once the box is dismissed.
 */
#include "app/error_box.h"

#include <windows.h>

#include "common/error_codes.h"

int ShowError(int code) {
  return MessageBoxA(GetActiveWindow(), ErrorMessage(code), "Application Error", MB_OK);
}
