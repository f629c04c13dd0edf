// Every test runs on one thread in a single-threaded apartment, as the program does.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (CoInitialize(nullptr) != S_OK) return 2;
  InitCommonControls();
  int rc = RUN_ALL_TESTS();
  CoUninitialize();
  return rc;
}
