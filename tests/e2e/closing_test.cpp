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

// Where the keyboard focus is when a key is pressed, and how the user put it there.
enum class Focus { kQuitButton, kUpperTree, kLowerTree, kUpperPane, kLowerPane };

const char* NameOf(Focus focus) {
  switch (focus) {
    case Focus::kQuitButton: return "QuitButton";
    case Focus::kUpperTree: return "UpperTree";
    case Focus::kLowerTree: return "LowerTree";
    case Focus::kUpperPane: return "UpperPane";
    case Focus::kLowerPane: return "LowerPane";
  }
  return "";
}

class Closing : public DialogTest {
 protected:
  // Puts the focus on the place as a user does; every place but the Quit button after the
  // gallery's library has been shown. Returns the window that has the focus then.
  HWND FocusOn(Focus place) {
    if (place == Focus::kQuitButton) return dialog.Control(ID_QUIT);  // where the dialog starts
    ShowLibraryOf(GalleryName(), CLSID_GalleryControl);
    HWND target = nullptr;
    switch (place) {
      case Focus::kUpperTree:
        target = dialog.Control(ID_CONTROL_TREE);
        break;
      case Focus::kLowerTree:
        target = dialog.Control(ID_LIBRARY_TREE);
        EXPECT_TRUE(dialog.ClickItem(dialog.LibraryTree(), dialog.LibraryTree().FindAnywhere("AddShape")));
        break;
      case Focus::kUpperPane:
      case Focus::kLowerPane:
        target = dialog.Control(place == Focus::kUpperPane ? ID_UPPER_PANE : ID_LOWER_PANE);
        EXPECT_TRUE(ClickWindow(target));
        break;
      default:
        break;
    }
    EXPECT_TRUE(WaitFor([&] { return FocusOf(dialog.Dialog()) == target; })) << NameOf(place);
    return target;
  }

  // The program's exit code once it has ended, or -2.
  long ExitCode() {
    DWORD code = 0;
    if (!dialog.Program().WaitForExit(kGenerousWait, &code)) return -2;
    return static_cast<long>(code);
  }

  HelpEngineStandIn help;
};

class EnterKey : public Closing, public testing::WithParamInterface<Focus> {};

std::string FocusName(const testing::TestParamInfo<Focus>& info) { return NameOf(info.param); }

}  // namespace

TEST_P(EnterKey, ClosesTheDialogWithExitCodeZero) {
  ASSERT_TRUE(help.Ready());
  HWND focus = FocusOn(GetParam());
  ASSERT_EQ(FocusOf(dialog.Dialog()), focus);
  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_RETURN));
  EXPECT_EQ(ExitCode(), 0);
  ASSERT_EQ(help.Requests().size(), 1u);
  EXPECT_EQ(help.Requests()[0].command, UINT(HELP_QUIT));
  // Every place but the Quit button was reached with the gallery's library shown.
  std::optional<std::string> helpFile;
  if (GetParam() != Focus::kQuitButton) helpFile = "demogallery.hlp";
  EXPECT_EQ(help.Requests()[0].file, helpFile);
}

INSTANTIATE_TEST_SUITE_P(Anywhere, EnterKey,
                         testing::Values(Focus::kQuitButton, Focus::kUpperTree, Focus::kLowerTree, Focus::kUpperPane,
                                         Focus::kLowerPane),
                         FocusName);

class EscapeKey : public Closing, public testing::WithParamInterface<Focus> {};

TEST_P(EscapeKey, DoesNothing) {
  FocusOn(GetParam());
  std::string caption = dialog.Caption();
  ASSERT_TRUE(PressKey(dialog.Dialog(), VK_ESCAPE));
  // A click is input, which the program takes only after the key messages posted before it:
  // once the click has been handled, so has Escape.
  const std::string next = GetParam() == Focus::kQuitButton ? BrokenName() : RecorderName();
  const CLSID& nextClass = GetParam() == Focus::kQuitButton ? CLSID_BrokenDemo : CLSID_QueryRecorder;
  ShowLibraryOf(next, nextClass);
  EXPECT_TRUE(dialog.Program().Running());
  EXPECT_TRUE(IsWindowVisible(dialog.Dialog()));
  EXPECT_FALSE(dialog.ErrorBoxShown());
  EXPECT_EQ(dialog.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Anywhere, EscapeKey,
                         testing::Values(Focus::kQuitButton, Focus::kUpperTree, Focus::kLowerTree, Focus::kUpperPane,
                                         Focus::kLowerPane),
                         FocusName);

TEST_F(Closing, EnterOnTheHelpButtonOpensHelpInstead) {
  FocusOn(Focus::kLowerPane);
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
