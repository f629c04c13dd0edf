#include "present/library_tree.h"

#include <commctrl.h>

#include <cstring>
#include <iterator>

#include "present/reports.h"
#include "resources/resource_ids.h"
#include "typelib/model_lifetime.h"

namespace {

using TypeBuilder = void (*)(HWND tree, const TypeEntry* entry);

// Indexed by TYPEKIND.
constexpr TypeBuilder kBuilders[] = {
    AddEnumType, AddStructType, AddModuleType, AddInterfaceType,
    AddDispatchType, AddCoClassType, AddAliasType, AddUnionType,
};

void ShowIcon(HWND dialog, HICON icon) {
  SendMessageA(GetDlgItem(dialog, ID_ICON_STATIC), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  DestroyDroppedIcons();
}

void EnableHelp(HWND dialog, const char* helpFile) {
  bool hasHelp = helpFile && !std::strstr(helpFile, "<none>");
  EnableWindow(GetDlgItem(dialog, ID_HELP_BUTTON), hasHelp);
}

}  // namespace

void FillLibraryTree(HWND dialog, LibraryInfo& info) {
  ShowIcon(dialog, info.icon);

  // A tree that redraws on every insertion takes seconds for a large library.
  HWND tree = GetDlgItem(dialog, ID_LIBRARY_TREE);
  SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
  SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  FreeDroppedModels();  // no item points into them any more

  SetWindowTextA(GetDlgItem(dialog, ID_UPPER_PANE), LibraryReport(info));
  EnableHelp(dialog, info.helpFile);

  for (const TypeEntry* entry = info.types; entry; entry = entry->next) {
    if (entry->kind < 0 || entry->kind >= static_cast<int>(std::size(kBuilders))) continue;
    kBuilders[entry->kind](tree, entry);
  }

  SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(tree, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}
