// Starts a ctrlscope.exe, waits until its dialog is up, closes it as the system closes a
// window (WM_CLOSE) and waits for the program to end; exits with 0 when it came up and ended
// with exit code 0. The test of the release zip runs it on each architecture's program.
//
//   ctrlscope_open_close.exe PATH-OF-ctrlscope.exe
#include <windows.h>

#include <cstdio>

#include "driver/dialog_driver.h"
#include "driver/early_end.h"
#include "driver/program.h"
#include "driver/wait.h"
#include "driver/windows_of.h"

namespace {
// A first start in a new prefix sets the prefix up for the program's architecture first.
constexpr DWORD kStartBound = 4 * kGenerousWait;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ctrlscope_open_close.exe PATH-OF-ctrlscope.exe\n");
    return 2;
  }
  wchar_t path[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH);
  RunningProgram program;
  if (!program.Start(path)) {
    std::fprintf(stderr, "%s did not start (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  HWND dialog = nullptr;
  WaitFor([&] {
    dialog = FindWindowOf(program.Id(), "listctrltree", kInitialCaption);
    return dialog || !program.Running();
  }, kStartBound);
  if (!dialog) {
    std::fprintf(stderr, "%s showed no window \"%s\"%s%s\n", argv[1], kInitialCaption, program.Running() ? "" : ": ",
                 program.Running() ? "" : AccountOfEarlyEnd(program, "listctrltree").c_str());
    return 1;
  }
  PostMessageA(dialog, WM_CLOSE, 0, 0);
  DWORD code = 0;
  if (!program.WaitForExit(kGenerousWait, &code)) {
    std::fprintf(stderr, "%s did not end after WM_CLOSE\n", argv[1]);
    return 1;
  }
  if (code != 0) {
    std::fprintf(stderr, "%s ended with exit code %lu\n", argv[1], code);
    return 1;
  }
  std::printf("%s opened its dialog and closed with exit code 0\n", argv[1]);
  return 0;
}
