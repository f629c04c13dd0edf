// The help button: enabled when the loaded library names a help file, and then it opens that
// file with the platform's help engine.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "dialog_fixture.h"
#include "driver/help_engine.h"
#include "driver/user_input.h"
#include "driver/wait.h"
#include "driver/windows_of.h"
#include "resources/resource_ids.h"

namespace {

using HelpButton = DialogTest;

struct BoxSearch {
  DWORD skip[2];
  const std::string* part;
  HWND found;
};

BOOL CALLBACK MatchOtherBox(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BoxSearch*>(param);
  DWORD owner = ProcessOf(window);
  if (owner == search->skip[0] || owner == search->skip[1] || !IsWindowVisible(window)) return TRUE;
  char name[32] = {};
  GetClassNameA(window, name, sizeof name);
  if (lstrcmpA(name, "#32770") != 0) return TRUE;
  for (HWND label : ChildrenOfClass(window, "Static")) {
    if (TextOf(label).find(*search->part) == std::string::npos) continue;
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A visible message box of a process other than this one and the program, whose text
// contains part.
HWND FindOtherBoxSaying(DWORD programId, const std::string& part) {
  BoxSearch search = {{programId, GetCurrentProcessId()}, &part, nullptr};
  EnumWindows(MatchOtherBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

TEST_F(HelpButton, FollowsWhetherTheLibraryNamesAHelpFile) {
  struct Case {
    std::string control;
    const CLSID* clsid;
    bool enabled;
  } cases[] = {
      {GalleryName(), &CLSID_GalleryControl, true},   // "demogallery.hlp"
      {BrokenName(), &CLSID_BrokenDemo, false},       // none: "<none>"
      {GalleryName(), &CLSID_GalleryControl, true},
      {RecorderName(), &CLSID_QueryRecorder, false},
  };
  EXPECT_FALSE(dialog.HelpEnabled()) << "disabled until a library is shown";
  for (const Case& c : cases) {
    ShowLibraryOf(c.control, *c.clsid);
    EXPECT_EQ(dialog.HelpEnabled(), c.enabled) << c.control;
  }
}

TEST_F(HelpButton, AsksTheHelpEngineForTheContentsOfTheLibrarysHelpFile) {
  HelpEngineStandIn help;
  ASSERT_TRUE(help.Ready());
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  ASSERT_TRUE(ClickWindow(dialog.Control(ID_HELP_BUTTON)));
  ASSERT_TRUE(WaitFor([&] { return !help.Requests().empty(); }));
  ASSERT_EQ(help.Requests().size(), 1u);
  EXPECT_EQ(help.Requests()[0].command, UINT(HELP_CONTENTS));
  EXPECT_EQ(help.Requests()[0].file, std::optional<std::string>("demogallery.hlp"));
  EXPECT_EQ(help.Requests()[0].caller, dialog.Dialog());
}

TEST_F(HelpButton, AfterAFailedLoadOpensWhatTheFailedLoadLeft) {
  // The failed load has cleared the library before it could read a help file; the button keeps
  // its state and asks for the contents of no file at all.
  HelpEngineStandIn help;
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  ASSERT_TRUE(dialog.ClickItem(dialog.ControlTree(), dialog.ControlItem(PlainName())));
  ASSERT_TRUE(dialog.ReadAndCloseErrorBox(kGenerousWait).found);
  ASSERT_TRUE(WaitFor([&] { return dialog.UpperPane().empty() && IsWindowEnabled(dialog.Dialog()); }));
  ASSERT_TRUE(dialog.HelpEnabled());
  ASSERT_TRUE(ClickWindow(dialog.Control(ID_HELP_BUTTON)));
  ASSERT_TRUE(WaitFor([&] { return !help.Requests().empty(); }));
  EXPECT_EQ(help.Requests()[0].command, UINT(HELP_CONTENTS));
  EXPECT_EQ(help.Requests()[0].file, std::nullopt);
}

TEST_F(HelpButton, ThePlatformsHelpEngineLooksForTheFile) {
  // Wine's help engine, winhlp32, starts on the first request and looks for the file; the demo
  // library names one that is nowhere to be found, so the engine asks the user whether to look
  // for it. That question names the file: the engine was given the library's help file.
  ASSERT_EQ(FindWindowA(kHelpEngineClass, nullptr), nullptr) << "no help engine runs yet";
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  ASSERT_TRUE(ClickWindow(dialog.Control(ID_HELP_BUTTON)));
  HWND question = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (question = FindOtherBoxSaying(dialog.Program().Id(), "demogallery.hlp")); }))
      << "the help engine showed nothing about the help file";
  DWORD engineId = ProcessOf(question);
  // The engine runs on its own; should the test stop early, it must not stay behind.
  std::unique_ptr<void, void (*)(HANDLE)> engine(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, engineId),
                                                 [](HANDLE process) {
                                                   if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
                                                     TerminateProcess(process, 1);
                                                   CloseHandle(process);
                                                 });
  ASSERT_TRUE(engine.get());
  HWND engineWindow = FindWindowA(kHelpEngineClass, nullptr);
  EXPECT_TRUE(engineWindow && ProcessOf(engineWindow) == engineId) << "the question comes from the help engine";

  // "No": the engine gives up the file and, with nothing to show, ends; the program goes on.
  HWND no = GetDlgItem(question, IDNO);
  ASSERT_TRUE(no);
  ASSERT_TRUE(ClickWindow(no));
  EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(engine.get(), 0) == WAIT_OBJECT_0; }));
  EXPECT_TRUE(dialog.Program().Running());
  EXPECT_EQ(dialog.Close(), 0);
}
