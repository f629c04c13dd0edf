// Dialog 100, the menu, the icon and the manifest as the program carries them, and the dialog
// as it comes up: every control where the template puts it, nothing loaded yet.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "driver/user_input.h"
#include "driver/windows_of.h"
#include "resources/resource_ids.h"

namespace {

// The program's file opened for its resources only.
class ProgramResources {
 public:
  // Mapped as data, the file runs no code and has no imports resolved; its handle serves for
  // resource calls. It is null when the load fails, so tests check Module() or the bytes they get.
  ProgramResources()
      : module_(LoadLibraryExW(BesideThisProgram(L"ctrlscope.exe").c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ProgramResources() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE Module() const { return module_; }
  // The bytes of one resource, empty when there is none.
  std::vector<unsigned char> Bytes(const char* name, const char* type) const {
    HRSRC found = FindResourceA(module_, name, type);
    if (!found) return {};
    // The locked memory belongs to the mapped module and needs no unlocking. The bytes are copied
    // so that the result does not depend on the module staying loaded.
    auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module_, found)));
    return std::vector<unsigned char>(data, data + SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

// Reads a DLGTEMPLATE and its items: words, and texts that are zero-terminated UTF-16 or an
// ordinal (0xFFFF and a number, shown as "#number").
class TemplateReader {
 public:
  // Keeps a reference, not a copy: the vector must outlive the reader.
  explicit TemplateReader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  DWORD Dword() {
    DWORD value = 0;
    std::memcpy(&value, Take(4), 4);
    return value;
  }
  WORD Word() {
    WORD value = 0;
    std::memcpy(&value, Take(2), 2);
    return value;
  }
  short Short() { return static_cast<short>(Word()); }
  std::string Text() {
    // The first word decides the form: 0xFFFF announces an ordinal in the next word, zero is an
    // empty text, and anything else is already the first character. The words 0xFFFF 0x0080 read
    // as "#128".
    WORD first = Word();
    if (first == 0xFFFF) {
      std::string ordinal = "#";
      ordinal += std::to_string(Word());
      return ordinal;
    }
    std::wstring text;
    // A text cut off by the end of the data still ends the loop, because Word gives zero once Take
    // has no two bytes left.
    for (WORD c = first; c; c = Word()) text += static_cast<wchar_t>(c);
    return Narrow(text.c_str());
  }
  // Rounds the offset up to a multiple of four, counted from the start of the template: 61 becomes
  // 64, and 64 stays.
  void AlignToDword() { at_ = (at_ + 3) & ~size_t(3); }
  void Skip(size_t count) { Take(count); }
  bool Ok() const { return ok_; }

 private:
  // A read past the end gets zeros and does not move the position. It clears ok_, which nothing
  // sets again, so a caller can read on and ask Ok() once at the end. Eight zeros suffice for the
  // two- and four-byte readers; Skip ignores the pointer, so its count may be larger.
  const unsigned char* Take(size_t count) {
    static const unsigned char zeros[8] = {};
    if (at_ + count > bytes_.size()) {
      ok_ = false;
      return zeros;
    }
    const unsigned char* p = bytes_.data() + at_;
    at_ += count;
    return p;
  }
  const std::vector<unsigned char>& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Places and sizes are in dialog units as the template stores them; the test of the running dialog
// converts them to pixels before comparing.
struct TemplateItem {
  int id;
  const char* windowClass;
  const char* text;
  short x, y, cx, cy;
  DWORD style;
  DWORD exStyle;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The trees have no WS_TABSTOP, unlike the panes, and the running dialog is checked for that bit
// too.
constexpr DWORD kTree = kChild | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
constexpr DWORD kPane = kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE;
constexpr DWORD kGroup = kChild | BS_GROUPBOX;

// The controls of dialog 100 in template order.
const TemplateItem kItems[] = {
    {ID_QUIT, "Button", "Quit", 327, 246, 40, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {ID_HELP_BUTTON, "Button", "Crtl Help", 327, 198, 40, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0},
    {ID_ICON_STATIC, "Static", "IDQ_ICON", 338, 139, 32, 32, kChild | SS_ICON, 0},
    {ID_CONTROL_TREE, "SysTreeView32", "", 10, 17, 141, 97, kTree, WS_EX_CLIENTEDGE},
    {ID_LIBRARY_TREE, "SysTreeView32", "", 10, 131, 141, 134, kTree, WS_EX_CLIENTEDGE},
    {ID_UPPER_PANE, "Edit", "", 154, 17, 213, 97, kPane, WS_EX_CLIENTEDGE},
    {ID_LOWER_PANE, "Edit", "", 154, 131, 165, 134, kPane, WS_EX_CLIENTEDGE},
    {107, "Button", "Controls and Ole Interfaces", 6, 6, 365, 119, kGroup, 0},
    {108, "Button", "Type Library Information", 6, 120, 318, 154, kGroup, 0},
    {109, "Button", "Control Icon", 323, 120, 48, 69, kGroup, 0},
    {110, "Button", "", 323, 184, 48, 90, kGroup, 0},
};

// The dialog manager's units for the template's font: a quarter of the average width of the
// letters and an eighth of the font's height.
SIZE DialogBaseUnits() {
  HDC screen = GetDC(nullptr);
  // The negative height asks for the height of the characters without internal leading. At 96 dots
  // per inch, 8 points are 8 * 96 / 72 = 10.67, which MulDiv rounds to 11 pixels.
  HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH, "MS Sans Serif");
  HGDIOBJ old = SelectObject(screen, font);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(screen, &metrics);
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent = {};
  GetTextExtentPoint32A(screen, letters, 52, &extent);
  // A font still selected into a device context cannot be deleted properly, so the old one goes
  // back first.
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  // Dividing the width of 52 letters by 26 gives twice the average, so adding one before halving
  // rounds to the nearest pixel: an extent of 338 gives 13, then 7. These are the whole base
  // units; the callers divide by 4 and 8.
  return SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

}  // namespace

TEST(DialogTemplate, HoldsEveryControlAtItsIdPlaceAndStyle) {
  ProgramResources program;
  ASSERT_TRUE(program.Module());
  // Resource type 5 is RT_DIALOG.
  std::vector<unsigned char> bytes = program.Bytes(MAKEINTRESOURCEA(IDD_MAIN_DIALOG), MAKEINTRESOURCEA(5));
  ASSERT_FALSE(bytes.empty()) << "no dialog 100";
  TemplateReader reader(bytes);

  // Every read moves the reader on, so these lines must keep the order of the header's fields; one
  // dropped or swapped shifts all that follow. The style comes first because this is the plain
  // DLGTEMPLATE, not the extended form.
  EXPECT_EQ(reader.Dword(), DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT));
  EXPECT_EQ(reader.Dword(), 0u) << "extended style";
  WORD count = reader.Word();
  EXPECT_EQ(reader.Short(), 7);
  EXPECT_EQ(reader.Short(), 7);
  EXPECT_EQ(reader.Short(), 377);
  EXPECT_EQ(reader.Short(), 280);
  EXPECT_EQ(reader.Text(), "ID_MENU");
  EXPECT_EQ(lstrcmpiA(reader.Text().c_str(), "listctrltree"), 0);
  EXPECT_EQ(reader.Text(), "List Registered Controls");
  // The point size and the font name are there because the style has DS_SETFONT; without it the
  // items would follow the caption directly.
  EXPECT_EQ(reader.Word(), 8) << "point size";
  EXPECT_EQ(reader.Text(), "MS Sans Serif");

  // The loop takes one template item per expected entry, so it makes sense only when the counts
  // agree.
  ASSERT_EQ(count, std::size(kItems));
  for (const TemplateItem& expected : kItems) {
    // Each item starts on a four-byte boundary, while the texts before it can end on any even
    // offset.
    reader.AlignToDword();
    DWORD style = reader.Dword();
    DWORD exStyle = reader.Dword();
    // Declarators are initialised from left to right, so the four reads follow the template's
    // order. As arguments of a single call their order would be unspecified.
    short x = reader.Short(), y = reader.Short(), cx = reader.Short(), cy = reader.Short();
    WORD id = reader.Word();
    std::string windowClass = reader.Text();
    std::string text = reader.Text();
    // The item's last word is the count of its creation data. Stepping over that data keeps the
    // next item's reads in place; a count of zero skips nothing.
    reader.Skip(reader.Word());
    SCOPED_TRACE(expected.id);
    EXPECT_EQ(id, expected.id);
    // Case does not matter, but a class stored as an ordinal would read as "#128" and fail here,
    // so the template has to spell its class names out.
    EXPECT_EQ(lstrcmpiA(windowClass.c_str(), expected.windowClass), 0) << windowClass;
    EXPECT_EQ(text, expected.text);
    EXPECT_EQ(x, expected.x);
    EXPECT_EQ(y, expected.y);
    EXPECT_EQ(cx, expected.cx);
    EXPECT_EQ(cy, expected.cy);
    EXPECT_EQ(style, expected.style);
    EXPECT_EQ(exStyle, expected.exStyle);
  }
  // Reads beyond the end give zeros, which could pass for real zero fields; this tells a short
  // template from a complete one.
  EXPECT_TRUE(reader.Ok()) << "the template ended early";
}

TEST(DialogTemplate, MenuHasProjectWithQuit) {
  ProgramResources program;
  HMENU menu = LoadMenuA(program.Module(), "ID_MENU");
  ASSERT_TRUE(menu);
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  char text[64] = {};
  GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Project");
  HMENU project = GetSubMenu(menu, 0);
  ASSERT_TRUE(project);
  ASSERT_EQ(GetMenuItemCount(project), 1);
  GetMenuStringA(project, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Quit");
  // The menu item shares the Quit button's id, so both reach the dialog as the same command.
  EXPECT_EQ(GetMenuItemID(project, 0), UINT(ID_QUIT));
  // A menu attached to no window is not freed by the system while the process runs; destroying it
  // takes the Project submenu along.
  DestroyMenu(menu);
}

TEST(DialogTemplate, IconHasASmallAndALargeImageOfSixteenColours) {
  ProgramResources program;
  // Resource type 14 is RT_GROUP_ICON, the directory that lists the images, not the images
  // themselves.
  std::vector<unsigned char> group = program.Bytes(MAKEINTRESOURCEA(IDI_CTRLSCOPE), MAKEINTRESOURCEA(14));
  // 6 + 2 * 14 = 34 bytes hold the header and two entries, so all the indexing below stays inside
  // the vector.
  ASSERT_GE(group.size(), 6u + 2 * 14u);
  // GRPICONDIR: reserved, type 1, count; then one 14-byte entry per image.
  auto word = [&](size_t at) { return WORD(group[at] | group[at + 1] << 8); };
  EXPECT_EQ(word(2), 1);
  ASSERT_EQ(word(4), 2);
  std::vector<int> sizes;
  for (size_t i = 0; i < 2; ++i) {
    const unsigned char* entry = group.data() + 6 + 14 * i;
    // A size is stored in one byte, which cannot hold 256, so zero stands for it.
    int width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
    EXPECT_EQ(width, height);
    EXPECT_EQ(entry[2], 16) << "colours";
    EXPECT_EQ(entry[6] | entry[7] << 8, 4) << "bits per pixel";
    sizes.push_back(width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
  // Both images load as the platform's icons of their size.
  for (int size : {16, 32}) {
    HICON icon = static_cast<HICON>(
        LoadImageA(program.Module(), MAKEINTRESOURCEA(IDI_CTRLSCOPE), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    EXPECT_TRUE(icon) << size;
    if (icon) DestroyIcon(icon);
  }
}

TEST(DialogTemplate, ManifestAsksForVisualStylesDpiAwarenessAndTheCallersRights) {
  ProgramResources program;
  // Type 24 is RT_MANIFEST, and id 1 is the one the system applies when it starts a process from
  // an executable.
  std::vector<unsigned char> bytes = program.Bytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_FALSE(bytes.empty()) << "no manifest";
  std::string manifest(bytes.begin(), bytes.end());
  // The manifest is searched as raw text, so quotes and spelling must match exactly. The opening
  // tags are cut before their closing bracket because attributes such as a namespace may follow
  // the name.
  for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                           "publicKeyToken=\"6595b64144ccf1df\"", "level=\"asInvoker\"", "<dpiAware",
                           ">true</dpiAware>", "<dpiAwareness", "PerMonitorV2"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

using DialogAtStart = DialogTest;

TEST_F(DialogAtStart, ShowsTheCatalogueAndNothingElse) {
  EXPECT_EQ(dialog.Caption(), kInitialCaption);
  EXPECT_EQ(dialog.UpperPane(), "");
  EXPECT_EQ(dialog.LowerPane(), "");
  EXPECT_EQ(dialog.LibraryTree().Count(), 0);
  EXPECT_FALSE(dialog.HelpEnabled());
  EXPECT_EQ(dialog.Icon(), nullptr);
  EXPECT_EQ(FocusOf(dialog.Dialog()), dialog.Control(ID_QUIT)) << "the first tab stop has the focus";
  // Each control of the catalogue waits with a placeholder child, its expansion button.
  RemoteTree& tree = dialog.ControlTree();
  for (const std::string& name : {GalleryName(), PlainName(), BrokenName(), RecorderName()}) {
    HTREEITEM item = dialog.ControlItem(name);
    ASSERT_TRUE(item) << name;
    std::vector<HTREEITEM> children = tree.Children(item);
    ASSERT_EQ(children.size(), 1u) << name;
    EXPECT_EQ(tree.Text(children[0]), "") << name;
  }
}

TEST_F(DialogAtStart, PlacesTheControlsWhereTheTemplateSays) {
  char windowClass[64] = {};
  GetClassNameA(dialog.Dialog(), windowClass, sizeof windowClass);
  EXPECT_STREQ(windowClass, "listctrltree");
  DWORD style = GetWindowLongA(dialog.Dialog(), GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), DWORD(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u) << "no maximise box, no sizing frame";
  EXPECT_TRUE(GetMenu(dialog.Dialog())) << "the dialog has its menu bar";
  // A dialog with a window class of its own must reserve these extra bytes, where the dialog
  // manager keeps its data.
  EXPECT_EQ(GetClassLongA(dialog.Dialog(), GCL_CBWNDEXTRA), DLGWINDOWEXTRA);

  SIZE units = DialogBaseUnits();
  // Four horizontal units make one base width and eight vertical ones one base height. MulDiv
  // rounds to the nearest pixel: with a base width of 6, 377 units are 565.5 and become 566.
  auto across = [&](int du) { return MulDiv(du, units.cx, 4); };
  auto down = [&](int du) { return MulDiv(du, units.cy, 8); };
  RECT client = {};
  GetClientRect(dialog.Dialog(), &client);
  // The template's size is that of the client area; caption, menu bar and frame come on top of it.
  EXPECT_EQ(client.right, across(377));
  EXPECT_EQ(client.bottom, down(280));

  std::vector<HWND> children;
  // The dialog manager creates the controls in template order, each below the one before, so
  // walking down the siblings gives the order of kItems.
  for (HWND child = GetWindow(dialog.Dialog(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  ASSERT_EQ(children.size(), std::size(kItems));
  for (size_t i = 0; i < children.size(); ++i) {
    const TemplateItem& expected = kItems[i];
    SCOPED_TRACE(expected.id);
    EXPECT_EQ(GetDlgCtrlID(children[i]), expected.id) << "template order";
    char name[64] = {};
    GetClassNameA(children[i], name, sizeof name);
    EXPECT_EQ(lstrcmpiA(name, expected.windowClass), 0) << name;
    if (expected.id != ID_UPPER_PANE && expected.id != ID_LOWER_PANE) {
      EXPECT_EQ(TextOf(children[i]), expected.text);
    }
    RECT frame = {};
    GetWindowRect(children[i], &frame);
    // Passing the rectangle as two points converts both corners from screen to client coordinates
    // in one call.
    MapWindowPoints(nullptr, dialog.Dialog(), reinterpret_cast<POINT*>(&frame), 2);
    EXPECT_EQ(frame.left, across(expected.x));
    EXPECT_EQ(frame.top, down(expected.y));
    EXPECT_EQ(frame.right - frame.left, across(expected.cx));
    // Place and size are rounded separately. With a base height of 13, a top of 17 gives 28 and a
    // height of 97 gives 158, so the bottom is at 186, while converting 17 + 97 at once would give
    // 185.
    EXPECT_EQ(frame.bottom - frame.top, down(expected.cy));
    DWORD shown = GetWindowLongA(children[i], GWL_STYLE);
    // Just these bits are compared, since a live control may carry other style bits than its
    // template gave it.
    EXPECT_EQ(shown & WS_TABSTOP, expected.style & WS_TABSTOP);
    EXPECT_EQ(shown & WS_DISABLED, expected.style & WS_DISABLED);
    if (expected.exStyle & WS_EX_CLIENTEDGE) {
      EXPECT_TRUE(GetWindowLongA(children[i], GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    }
  }
  // The panes take text; they are neither read-only nor scrolled.
  for (int id : {ID_UPPER_PANE, ID_LOWER_PANE}) {
    DWORD pane = GetWindowLongA(dialog.Control(id), GWL_STYLE);
    EXPECT_TRUE(pane & ES_MULTILINE) << id;
    EXPECT_FALSE(pane & (ES_READONLY | WS_VSCROLL | WS_HSCROLL)) << id;
  }
}
