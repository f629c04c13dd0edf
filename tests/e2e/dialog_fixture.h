#pragma once
// What every test of the running dialog shares: the program started fresh for each test and
// closed after it, the demo controls by the names the dialog shows, and what the registry says
// about them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "demo_controls.h"
#include "driver/dialog_driver.h"

// A wide text in the ANSI code page, as the dialog shows it.
std::string Narrow(const wchar_t* text);

// The demo controls by the names of their upper-tree items.
std::string GalleryName();   // every kind of type, a help file and an icon
std::string PlainName();     // no type library: its load fails; its CLSID begins with 12
std::string BrokenName();    // a library, no help file, no icon; no instance can be made
std::string RecorderName();  // a library, no help file

// The default value of the class's InprocServer32 key: the path the caption shows.
std::string ServerFileOf(const CLSID& clsid);

// The registry string form of an identifier, braced.
std::string GuidText(const GUID& guid);

class DialogTest : public testing::Test {
 protected:
  void SetUp() override;
  // Closes an error box left open and ends the program if a test left it running.
  void TearDown() override;

  // Selects the control with the mouse and waits until its library is shown.
  void ShowLibraryOf(const std::string& name, const CLSID& clsid);

  DialogUnderTest dialog;
};
