// Opens ctrlscope, selects a control so that its library is shown (and a line of the lower tree,
// when one is named, so that its report shows), and reports where the dialog lies on the
// screen; once a line (or the end) arrives on its input, closes the program.
// tools/take-screenshot.sh takes the picture in between.
//
//   ctrlscope_show.exe "Control name" ["Lower tree line"]
#include <windows.h>

#include <cstdio>
#include <string>

#include "driver/dialog_driver.h"
#include "driver/wait.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: ctrlscope_show.exe CONTROL-NAME [LOWER-TREE-LINE]\n");
    return 2;
  }
  CoInitialize(nullptr);
  DialogUnderTest dialog;
  if (!dialog.Start()) {
    std::fprintf(stderr, "the dialog did not come up: %s\n", dialog.StartFailure().c_str());
    return 1;
  }
  if (!dialog.SelectControl(argv[1]) || dialog.ErrorBoxShown()) {
    std::fprintf(stderr, "could not show the library of \"%s\"\n", argv[1]);
    dialog.ReadAndCloseErrorBox(0);
    dialog.Close();
    return 1;
  }
  if (argc == 3 && argv[2][0]) {
    RemoteTree& library = dialog.LibraryTree();
    HTREEITEM line = library.FindAnywhere(argv[2]);
    if (!line || !dialog.ClickItem(library, line)) {
      std::fprintf(stderr, "no line \"%s\" in the lower tree\n", argv[2]);
    } else {
      WaitFor([&] { return !dialog.LowerPane().empty(); });
    }
  }
  // Painted in full before the picture is taken: the program paints its windows while this
  // call waits.
  RedrawWindow(dialog.Dialog(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT frame = {};
  GetWindowRect(dialog.Dialog(), &frame);
  std::printf("dialog %ld %ld %ld %ld\n", frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  std::fflush(stdout);

  char line[16];
  DWORD read = 0;
  ReadFile(GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &read, nullptr);
  long code = dialog.Close();
  std::printf("exit %ld\n", code);
  CoUninitialize();
  return code == 0 ? 0 : 1;
}
