// How the dialog ends: Enter (Quit is the default button) unless the help button has the focus,
// the Quit button, the menu's "&Quit"; never Escape. Closing tells the help engine to quit.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialog_fixture.h"
#include "driver/help_engine.h"
#include "driver/user_input.h"
#include "driver/wait.h"
#include "resources/resource_ids.h"

namespace {

// Where the keyboard focus is when a key is pressed.
enum class Focus { kQuitButton, kUpperTree, kLowerTree, kUpperPane, kLowerPane };

const Focus kEveryPlace[] = {Focus::kQuitButton, Focus::kUpperTree, Focus::kLowerTree, Focus::kUpperPane,
                             Focus::kLowerPane};

const char* NameOf(Focus focus) {
  switch (focus) {
    case Focus::kQuitButton: return "the Quit button";
    case Focus::kUpperTree: return "the upper tree";
    case Focus::kLowerTree: return "the lower tree";
    case Focus::kUpperPane: return "the upper pane";
    case Focus::kLowerPane: return "the lower pane";
  }
  return "";
}

// Waits for the library of a control selected with the mouse.
bool ShowGallery(DialogUnderTest& dialog) {
  HTREEITEM item = dialog.ControlItem(GalleryName());
  return item && dialog.ClickItem(dialog.ControlTree(), item) &&
         WaitFor([&] { return dialog.Caption() == ServerFileOf(CLSID_GalleryControl); });
}

// Puts the focus on the place as a user does: every place but the Quit button, where the
// dialog starts, after the gallery's library has been shown. True once the place has it.
bool FocusOn(DialogUnderTest& dialog, Focus place) {
  if (place == Focus::kQuitButton) return FocusOf(dialog.Dialog()) == dialog.Control(ID_QUIT);
  if (!ShowGallery(dialog)) return false;
  HWND target = nullptr;
  switch (place) {
    case Focus::kUpperTree:
      target = dialog.Control(ID_CONTROL_TREE);
      break;
    case Focus::kLowerTree:
      target = dialog.Control(ID_LIBRARY_TREE);
      if (!dialog.ClickItem(dialog.LibraryTree(), dialog.LibraryTree().FindAnywhere("AddShape"))) return false;
      break;
    case Focus::kUpperPane:
    case Focus::kLowerPane:
      target = dialog.Control(place == Focus::kUpperPane ? ID_UPPER_PANE : ID_LOWER_PANE);
      if (!ClickWindow(target)) return false;
      break;
    default:
      break;
  }
  return WaitFor([&] { return FocusOf(dialog.Dialog()) == target; });
}

// The program's exit code once it has ended, or -2.
long ExitCode(DialogUnderTest& dialog) {
  DWORD code = 0;
  if (!dialog.Program().WaitForExit(kGenerousWait, &code)) return -2;
  return static_cast<long>(code);
}

class Closing : public DialogTest {
 protected:
  long ExitCode() { return ::ExitCode(dialog); }
  HelpEngineStandIn help;
};

}  // namespace

// Each place gets a program of its own, since Enter ends it.
TEST(EnterKey, ClosesTheDialogWithExitCodeZeroWhereverTheFocusIs) {
  for (Focus place : kEveryPlace) {
    SCOPED_TRACE(NameOf(place));
    HelpEngineStandIn help;
    ASSERT_TRUE(help.Ready());
    DialogUnderTest dialog;
    ASSERT_TRUE(dialog.Start()) << dialog.StartFailure();
    ASSERT_TRUE(FocusOn(dialog, place));
    ASSERT_TRUE(PressKey(dialog.Dialog(), VK_RETURN));
    EXPECT_EQ(ExitCode(dialog), 0);
    ASSERT_EQ(help.Requests().size(), 1u);
    EXPECT_EQ(help.Requests()[0].command, UINT(HELP_QUIT));
    // Every place but the Quit button was reached with the gallery's library shown.
    std::optional<std::string> helpFile;
    if (place != Focus::kQuitButton) helpFile = "demogallery.hlp";
    EXPECT_EQ(help.Requests()[0].file, helpFile);
  }
}

TEST(EscapeKey, DoesNothingWhereverTheFocusIs) {
  for (Focus place : kEveryPlace) {
    SCOPED_TRACE(NameOf(place));
    DialogUnderTest dialog;
    ASSERT_TRUE(dialog.Start()) << dialog.StartFailure();
    ASSERT_TRUE(FocusOn(dialog, place));
    ASSERT_TRUE(PressKey(dialog.Dialog(), VK_ESCAPE));
    // A click is input, which the program takes only after the key messages posted before it:
    // once the click has been handled, so has Escape.
    HTREEITEM recorder = dialog.ControlItem(RecorderName());
    ASSERT_TRUE(dialog.ClickItem(dialog.ControlTree(), recorder));
    ASSERT_TRUE(WaitFor([&] { return dialog.Caption() == ServerFileOf(CLSID_QueryRecorder); }));
    EXPECT_TRUE(dialog.Program().Running());
    EXPECT_TRUE(IsWindowVisible(dialog.Dialog()));
    EXPECT_FALSE(dialog.ErrorBoxShown());
    EXPECT_EQ(dialog.Close(), 0);
  }
}

TEST_F(Closing, EnterOnTheHelpButtonOpensHelpInstead) {
  ASSERT_TRUE(FocusOn(dialog, Focus::kLowerPane));
  // Tab goes round the tab stops: the lower pane, Quit, then the help button.
  HWND helpButton = dialog.Control(ID_HELP_BUTTON);
  for (int presses = 0; presses < 4 && FocusOf(dialog.Dialog()) != helpButton; ++presses) {
    HWND before = FocusOf(dialog.Dialog());
    ASSERT_TRUE(PressKey(dialog.Dialog(), VK_TAB));
    ASSERT_TRUE(WaitFor([&] { return FocusOf(dialog.Dialog()) != before; }));
  }
  ASSERT_EQ(FocusOf(dialog.Dialog()), helpButton);
  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_RETURN));
  ASSERT_TRUE(WaitFor([&] { return !help.Requests().empty(); }));
  EXPECT_EQ(help.Requests().front().command, UINT(HELP_CONTENTS));
  EXPECT_EQ(help.Requests().front().file, std::optional<std::string>("demogallery.hlp"));
  EXPECT_TRUE(dialog.Program().Running()) << "Enter pressed the help button, not Quit";
  EXPECT_EQ(dialog.Close(), 0);
}

TEST_F(Closing, QuitButtonClosesWithExitCodeZero) {
  ASSERT_TRUE(ClickWindow(dialog.Control(ID_QUIT)));
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(Closing, MenusQuitClosesWithExitCodeZero) {
  ShowLibraryOf(BrokenName(), CLSID_BrokenDemo);
  ASSERT_TRUE(dialog.QuitThroughMenu());
  EXPECT_EQ(ExitCode(), 0);
  ASSERT_EQ(help.Requests().size(), 1u);
  EXPECT_EQ(help.Requests()[0].command, UINT(HELP_QUIT));
}

TEST_F(Closing, ClosingTellsTheHelpEngineToQuitEvenWithoutALibrary) {
  ASSERT_TRUE(ClickWindow(dialog.Control(ID_QUIT)));
  EXPECT_EQ(ExitCode(), 0);
  ASSERT_EQ(help.Requests().size(), 1u);
  const HelpRequest& quit = help.Requests()[0];
  EXPECT_EQ(quit.command, UINT(HELP_QUIT));
  EXPECT_EQ(quit.file, std::nullopt) << "no library, no help file";
  EXPECT_EQ(quit.caller, dialog.Dialog());
}

TEST_F(Closing, ClosingNamesTheHelpFileOfTheLastLibraryShown) {
  ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
  ShowLibraryOf(BrokenName(), CLSID_BrokenDemo);
  ASSERT_TRUE(ClickWindow(dialog.Control(ID_QUIT)));
  EXPECT_EQ(ExitCode(), 0);
  ASSERT_EQ(help.Requests().size(), 1u);
  EXPECT_EQ(help.Requests()[0].command, UINT(HELP_QUIT));
  EXPECT_EQ(help.Requests()[0].file, std::optional<std::string>("<none>"));
}
