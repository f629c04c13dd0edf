#pragma once
// The main dialog of a running ctrlscope, seen and driven from outside its process: what the
// user reads (caption, panes, trees, help button, icon pane, error box) and what the user does.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/program.h"
#include "driver/remote_tree.h"

// What the error box showed before it was closed.
struct ErrorBoxSeen {
  bool found = false;
  std::string caption;
  std::string text;
  int buttons = 0;
};

class DialogUnderTest {
 public:
  // Starts the program beside this test program and waits for its dialog to show the catalogue.
  bool Start(const wchar_t* exeName = L"ctrlscope.exe");
  // Why Start failed: for a program that ended before its dialog was found, which step of its
  // start-up ended it (RegisterClass, CoInitialize) or that neither did, and what showed it.
  const std::string& StartFailure() const { return startFailure_; }

  RunningProgram& Program() { return program_; }
  HWND Dialog() const { return dialog_; }
  HWND Control(int id) const { return GetDlgItem(dialog_, id); }
  RemoteTree& ControlTree() { return *controlTree_; }
  RemoteTree& LibraryTree() { return *libraryTree_; }

  std::string Caption() const;
  std::string UpperPane() const;
  std::string LowerPane() const;
  bool HelpEnabled() const;
  HICON Icon() const;  // what the icon pane shows (STM_GETICON)

  // A control's item in the upper tree by its name, or null.
  HTREEITEM ControlItem(const std::string& name);

  // Clicks an item's text in a tree (the tree reports TVC_BYMOUSE) and waits until it is the
  // tree's selection. Whatever else the click sets off is left to the caller to wait for.
  bool ClickItem(RemoteTree& tree, HTREEITEM item);
  // Clicks the item's expansion button.
  bool ClickButtonOf(RemoteTree& tree, HTREEITEM item);

  // Selects a control with the mouse and waits until its library is shown (the caption names a
  // server file) or an error box has come up.
  bool SelectControl(const std::string& name);

  // The error box of the program, if one is up within bound; read, then closed with its button.
  ErrorBoxSeen ReadAndCloseErrorBox(DWORD bound);
  // True when the program shows an error box now.
  bool ErrorBoxShown() const;

  // Clicks "&Quit" in the menu "&Project".
  bool QuitThroughMenu();

  // Ends the program through its Quit button and returns its exit code, or -2 if it didn't end.
  long Close();

 private:
  RunningProgram program_;
  HWND dialog_ = nullptr;
  std::unique_ptr<RemoteTree> controlTree_;
  std::unique_ptr<RemoteTree> libraryTree_;
  std::string startFailure_;
};

// The caption of the dialog before any library is shown.
constexpr char kInitialCaption[] = "List Registered Controls";
