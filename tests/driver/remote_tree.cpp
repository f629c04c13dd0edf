/*
 * Questions a tree view in another process through messages that each have a time limit. Requests
 * made of plain handles and numbers are sent directly; those that need a structure go through Ask,
 * which copies it into a block allocated in the tree's process and copies the answer back. These
 * requests all share that one block, so its contents last only until the next one. The listings
 * and searches are built from such single questions.
 */
#include "driver/remote_tree.h"

#include <cstring>

namespace {
constexpr size_t kStructSize = 256;
constexpr DWORD kAnswerBound = 10000;
}  // namespace

// If the process can't be opened, remote_ stays null: Ask then fails, while Next and Count, which
// need no block, still work.
RemoteTree::RemoteTree(HWND tree) : tree_(tree) {
  DWORD processId = 0;
  GetWindowThreadProcessId(tree, &processId);
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
  if (process_)
    remote_ = static_cast<char*>(
        VirtualAllocEx(process_, nullptr, kStructSize + kTextSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

RemoteTree::~RemoteTree() {
  // Freed before the handle is closed, since freeing needs it; MEM_RELEASE demands a size of 0.
  if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
  if (process_) CloseHandle(process_);
}

// Returns whether the exchange worked; *result is what the tree answered. Both in and out lie at
// the start of remote_, so neither may exceed kStructSize, where the text buffer begins.
bool RemoteTree::Ask(UINT message, WPARAM wParam, const void* in, size_t inSize, void* out, size_t outSize,
                     LRESULT* result) const {
  if (!remote_) return false;
  if (inSize && !WriteProcessMemory(process_, remote_, in, inSize, nullptr)) return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(tree_, message, wParam, reinterpret_cast<LPARAM>(remote_), SMTO_NORMAL, kAnswerBound,
                           &answer))
    return false;
  if (result) *result = static_cast<LRESULT>(answer);
  return !outSize || ReadProcessMemory(process_, remote_, out, outSize, nullptr);
}

// Null means no such item or no answer in time; a walk over siblings ends on either.
HTREEITEM RemoteTree::Next(HTREEITEM item, UINT relation) const {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(tree_, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                           kAnswerBound, &answer))
    return nullptr;
  return reinterpret_cast<HTREEITEM>(answer);
}

std::string RemoteTree::Text(HTREEITEM item) const {
  TVITEMA query = {};
  query.mask = TVIF_TEXT | TVIF_HANDLE;
  query.hItem = item;
  // The tree writes the text itself, so the address must be one in its own process.
  query.pszText = remote_ + kStructSize;
  query.cchTextMax = kTextSize;
  LRESULT ok = 0;
  if (!Ask(TVM_GETITEMA, 0, &query, sizeof query, nullptr, 0, &ok) || !ok) return {};
  char text[kTextSize] = {};
  // Reads 1023 of the 1024 bytes, so that the last zero stays and ends the text.
  if (!ReadProcessMemory(process_, remote_ + kStructSize, text, sizeof text - 1, nullptr)) return {};
  return text;
}

UINT RemoteTree::State(HTREEITEM item) const {
  TVITEMA query = {};
  query.mask = TVIF_STATE | TVIF_HANDLE;
  query.hItem = item;
  query.stateMask = 0xFFFFFFFF;
  TVITEMA answer = {};
  LRESULT ok = 0;
  if (!Ask(TVM_GETITEMA, 0, &query, sizeof query, &answer, sizeof answer, &ok) || !ok) return 0;
  return answer.state;
}

LPARAM RemoteTree::Data(HTREEITEM item) const {
  TVITEMA query = {};
  query.mask = TVIF_PARAM | TVIF_HANDLE;
  query.hItem = item;
  TVITEMA answer = {};
  LRESULT ok = 0;
  if (!Ask(TVM_GETITEMA, 0, &query, sizeof query, &answer, sizeof answer, &ok) || !ok) return 0;
  return answer.lParam;
}

int RemoteTree::Count() const {
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(tree_, TVM_GETCOUNT, 0, 0, SMTO_NORMAL, kAnswerBound, &answer);
  return static_cast<int>(answer);
}

RECT RemoteTree::ItemRect(HTREEITEM item, bool textOnly) const {
  RECT rect = {};
  std::memcpy(&rect, &item, sizeof item);  // the message takes the item in the rectangle's place
  RECT answer = {};
  LRESULT ok = 0;
  // The tree refuses an item hidden under a collapsed parent; the rectangle is then all zeros.
  if (!Ask(TVM_GETITEMRECT, textOnly, &rect, sizeof rect, &answer, sizeof answer, &ok) || !ok) return {};
  return answer;
}

UINT RemoteTree::HitTest(POINT client, HTREEITEM* item) const {
  TVHITTESTINFO query = {};
  query.pt = client;
  TVHITTESTINFO answer = {};
  // The message's result is the item hit, null beside the items, where the flags still count; so
  // it isn't taken for failure.
  if (!Ask(TVM_HITTEST, 0, &query, sizeof query, &answer, sizeof answer, nullptr)) return 0;
  if (item) *item = answer.hItem;
  return answer.flags;
}

POINT RemoteTree::ButtonPoint(HTREEITEM item) const {
  // The button lies left of the text, in the indentation step; its middle is what a user hits.
  RECT text = ItemRect(item, true);
  LONG y = (text.top + text.bottom) / 2;
  LONG first = -1, last = -1;
  // Tries every pixel up to the text: hits from x = 5 to 13 give 9. An empty rectangle allows no
  // pass, hence {-1, -1}.
  for (LONG x = 0; x < text.left; ++x) {
    HTREEITEM hit = nullptr;
    if ((HitTest(POINT{x, y}, &hit) & TVHT_ONITEMBUTTON) && hit == item) {
      if (first < 0) first = x;
      last = x;
    }
  }
  if (first < 0) return POINT{-1, -1};
  return POINT{(first + last) / 2, y};
}

std::vector<HTREEITEM> RemoteTree::Children(HTREEITEM parent) const {
  std::vector<HTREEITEM> items;
  for (HTREEITEM item = parent ? FirstChild(parent) : Root(); item; item = NextSibling(item)) items.push_back(item);
  return items;
}

HTREEITEM RemoteTree::FindChild(HTREEITEM parent, const std::string& text) const {
  for (HTREEITEM item : Children(parent))
    if (Text(item) == text) return item;
  return nullptr;
}

std::vector<std::string> RemoteTree::Outline() const {
  std::vector<std::string> lines;
  OutlineFrom(Root(), 0, lines);
  return lines;
}

void RemoteTree::OutlineFrom(HTREEITEM first, int depth, std::vector<std::string>& lines) const {
  for (HTREEITEM item = first; item; item = NextSibling(item)) {
    lines.push_back(std::string(2 * depth, ' ') + Text(item));
    OutlineFrom(FirstChild(item), depth + 1, lines);
  }
}

HTREEITEM RemoteTree::FindAnywhere(const std::string& text) const { return FindFrom(Root(), text); }

// An item comes before its children, and they before its next sibling: a match nested under the
// first item wins over a later one at the top.
HTREEITEM RemoteTree::FindFrom(HTREEITEM first, const std::string& text) const {
  for (HTREEITEM item = first; item; item = NextSibling(item)) {
    if (Text(item) == text) return item;
    if (HTREEITEM found = FindFrom(FirstChild(item), text)) return found;
  }
  return nullptr;
}
