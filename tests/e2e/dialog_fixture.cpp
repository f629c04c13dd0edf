/*
 * Converts wide names and GUIDs to the ANSI strings the tests compare, and brackets each test with
 * a started and a closed dialog. ServerFileOf builds its registry key with GuidText; ShowLibraryOf
 * clicks a control and waits until the caption equals that path, so it suits controls whose load
 * succeeds.
 */
#include "dialog_fixture.h"

#include "driver/wait.h"

std::string Narrow(const wchar_t* text) {
  char narrow[512] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}

std::string GalleryName() { return Narrow(L"Demo Gallery Control"); }
std::string PlainName() { return Narrow(L"DEMO Gallery"); }
std::string BrokenName() { return Narrow(L"_Broken Demo Control"); }
std::string RecorderName() { return Narrow(kDemoRecorderName); }

std::string GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  // The braced form takes 38 characters and a terminator, 39 of the 40 places.
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

std::string ServerFileOf(const CLSID& clsid) {
  std::string key = "CLSID\\" + GuidText(clsid) + "\\InprocServer32";
  char path[MAX_PATH] = {};
  DWORD size = sizeof path;
  if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
    return {};
  return path;
}

void DialogTest::SetUp() { ASSERT_TRUE(dialog.Start()) << dialog.StartFailure(); }

void DialogTest::TearDown() {
  if (!dialog.Program().Running()) return;
  // An open box is modal to the dialog, so it goes before Close.
  if (dialog.ErrorBoxShown()) dialog.ReadAndCloseErrorBox(0);
  dialog.Close();
}

void DialogTest::ShowLibraryOf(const std::string& name, const CLSID& clsid) {
  HTREEITEM item = dialog.ControlItem(name);
  ASSERT_TRUE(item) << name << " is not in the upper tree";
  ASSERT_TRUE(dialog.ClickItem(dialog.ControlTree(), item)) << name;
  std::string path = ServerFileOf(clsid);
  ASSERT_TRUE(WaitFor([&] { return dialog.Caption() == path; })) << name << "'s library did not show";
}
