/*
 * Plays the user of the program's main dialog from another process: it finds windows, reads their
 * text and sends real clicks. Start must succeed before anything else is used, because it finds
 * the dialog and builds the two tree readers that the other methods go through. Actions that
 * change the dialog mostly wait for a visible effect before they return, since the program handles
 * input in its own time. Failures come back as false, an empty result or a special code, and Start
 * also keeps a reason in words.
 */
#include "driver/dialog_driver.h"

#include "driver/early_end.h"
#include "driver/user_input.h"
#include "driver/wait.h"
#include "driver/windows_of.h"
#include "resources/resource_ids.h"

namespace {
constexpr char kDialogClass[] = "listctrltree";
// The system's class for dialogs, message boxes among them. It is too general alone, so the error
// box is searched for by caption as well.
constexpr char kBoxClass[] = "#32770";
constexpr char kErrorCaption[] = "Application Error";
}  // namespace

bool DialogUnderTest::Start(const wchar_t* exeName) {
  if (!program_.Start(BesideThisProgram(exeName))) {
    startFailure_ = "the program could not be started (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  dialog_ = program_.WaitForWindow(kDialogClass, kGenerousWait);
  if (!dialog_) {
    // No dialog has two meanings: a program still running was too slow, while one that has ended
    // is examined for the step that stopped it.
    startFailure_ = program_.Running() ? "the program showed no dialog within " + std::to_string(kGenerousWait) + " ms"
                                       : AccountOfEarlyEnd(program_, kDialogClass);
    return false;
  }
  // The trees are child windows of the dialog, so they can't be wrapped before it is found. Until
  // then both pointers are null, and the accessors that dereference them must not be called.
  controlTree_ = std::make_unique<RemoteTree>(Control(ID_CONTROL_TREE));
  libraryTree_ = std::make_unique<RemoteTree>(Control(ID_LIBRARY_TREE));
  // The catalogue is in the upper tree before the dialog shows; a prefix always holds a control.
  if (WaitFor([&] { return controlTree_->Count() > 0; })) return true;
  startFailure_ = "the dialog's upper tree stayed empty";
  return false;
}

std::string DialogUnderTest::Caption() const { return TextOf(dialog_); }
std::string DialogUnderTest::UpperPane() const { return TextOf(Control(ID_UPPER_PANE)); }
std::string DialogUnderTest::LowerPane() const { return TextOf(Control(ID_LOWER_PANE)); }
bool DialogUnderTest::HelpEnabled() const { return IsWindowEnabled(Control(ID_HELP_BUTTON)) != FALSE; }

HICON DialogUnderTest::Icon() const {
  DWORD_PTR icon = 0;
  // If the program doesn't answer within 10 seconds, icon keeps its 0 and the caller gets null,
  // just as for an empty pane.
  SendMessageTimeoutA(Control(ID_ICON_STATIC), STM_GETICON, 0, 0, SMTO_NORMAL, 10000, &icon);
  return reinterpret_cast<HICON>(icon);
}

HTREEITEM DialogUnderTest::ControlItem(const std::string& name) { return controlTree_->FindChild(nullptr, name); }

bool DialogUnderTest::ClickItem(RemoteTree& tree, HTREEITEM item) {
  // Scrolls the item into view first, because an item outside the visible part has no rectangle to
  // click on. The item handle is a plain value to this process and has a meaning only in the
  // tree's own.
  SendMessageTimeoutA(tree.Window(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item), SMTO_NORMAL, 10000,
                      nullptr);
  RECT text = tree.ItemRect(item, true);
  // An empty rectangle means that there is nothing to aim at, so no click is sent to a meaningless
  // point.
  if (text.right <= text.left) return false;
  if (!ClickAt(tree.Window(), CentreOf(text))) return false;
  return WaitFor([&] { return tree.Selection() == item; });
}

bool DialogUnderTest::ClickButtonOf(RemoteTree& tree, HTREEITEM item) {
  SendMessageTimeoutA(tree.Window(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item), SMTO_NORMAL, 10000,
                      nullptr);
  POINT button = tree.ButtonPoint(item);
  // A negative x says that the item has no button to click. The result tells whether the click was
  // sent; the expansion itself is not waited for.
  return button.x >= 0 && ClickAt(tree.Window(), button);
}

bool DialogUnderTest::SelectControl(const std::string& name) {
  HTREEITEM item = ControlItem(name);
  if (!item || !ClickItem(*controlTree_, item)) return false;
  // The error box is accepted too, since a library that fails to load may never change the
  // caption, and waiting for the caption alone would run into the time limit.
  return WaitFor([&] { return ErrorBoxShown() || (Caption() != kInitialCaption && libraryTree_->Count() > 0); });
}

bool DialogUnderTest::ErrorBoxShown() const {
  return FindWindowOf(program_.Id(), kBoxClass, kErrorCaption) != nullptr;
}

ErrorBoxSeen DialogUnderTest::ReadAndCloseErrorBox(DWORD bound) {
  ErrorBoxSeen seen;
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = FindWindowOf(program_.Id(), kBoxClass, kErrorCaption)) != nullptr; }, bound))
    return seen;
  seen.found = true;
  seen.caption = TextOf(box);
  // The last label with text wins. A message box's icon is also a "Static" but has no text, so it
  // is skipped.
  for (HWND label : ChildrenOfClass(box, "Static"))
    if (std::string text = TextOf(label); !text.empty()) seen.text = text;
  std::vector<HWND> buttons = ChildrenOfClass(box, "Button");
  for (HWND button : buttons)
    if (IsWindowVisible(button)) ++seen.buttons;
  if (!buttons.empty()) ClickWindow(buttons.front());
  // Waits until the box is really gone, so that a following ErrorBoxShown doesn't find the one
  // just closed.
  WaitFor([&] { return !IsWindow(box); });
  return seen;
}

bool DialogUnderTest::QuitThroughMenu() {
  // The menu bar lies just above the client area; "&Project" is its first item, at its left.
  POINT onProject = {12, -GetSystemMetrics(SM_CYMENU) / 2};
  if (!ClickAt(dialog_, onProject)) return false;
  HWND popup = nullptr;
  if (!WaitFor([&] { return (popup = FindWindowOf(program_.Id(), "#32768", nullptr)) != nullptr; })) return false;
  // The popup holds one item, "&Quit".
  return ClickWindow(popup);
}

long DialogUnderTest::Close() {
  // A program that has already ended gives its code at once, and no click goes to a window that no
  // longer exists.
  if (!program_.Running()) {
    DWORD code = 0;
    program_.WaitForExit(0, &code);
    return static_cast<long>(code);
  }
  ClickWindow(Control(ID_QUIT));
  DWORD code = 0;
  // The value -2 stays apart from the exit code 0xFFFFFFFF, which becomes -1 as a long.
  if (!program_.WaitForExit(kGenerousWait, &code)) return -2;
  return static_cast<long>(code);
}
