// Start-up: the dialog's window class, COM, the common controls, then the main dialog.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/main_dialog.h"
#include "resources/resource_ids.h"

namespace {

// Dialog 100 names this class, which gives the dialog window the program's icon.
bool RegisterDialogClass(HINSTANCE instance) {
  WNDCLASSA dialogClass = {};
  dialogClass.style = 0;
  dialogClass.lpfnWndProc = DefDlgProcA;
  dialogClass.cbClsExtra = 0;
  dialogClass.cbWndExtra = DLGWINDOWEXTRA;
  dialogClass.hInstance = instance;
  dialogClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_CTRLSCOPE));
  dialogClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  dialogClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  dialogClass.lpszMenuName = "ID_MENU";
  dialogClass.lpszClassName = "listctrltree";
  return RegisterClassA(&dialogClass) != 0;
}

}  // namespace

// 0 after a normal close and when start-up fails; -1 when the dialog can't be created.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!RegisterDialogClass(instance)) return 0;
  if (CoInitialize(nullptr) != S_OK) return 0;
  InitCommonControls();
  INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN_DIALOG), nullptr, MainDialogProc, 0);
  CoUninitialize();
  return static_cast<int>(result);
}
