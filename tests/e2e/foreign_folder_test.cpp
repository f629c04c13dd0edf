// A control whose server lies in a folder named outside the ANSI code page loads like any other:
// the dialog opens the path as the registry holds it and shows it as the code page converts it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "driver/wait.h"
#include "support/foreign_folder.h"
#include "support/scratch_class.h"

namespace {

constexpr wchar_t kFixturesName[] = L"Foreign Folder Test: Fixtures";
constexpr wchar_t kStoredName[] = L"Foreign Folder Test: REG_SZ";
constexpr wchar_t kExpandedName[] = L"Foreign Folder Test: REG_EXPAND_SZ";

// Three controls with one server file: in the fixtures folder, and copied into two folders
// named outside the code page, one stored as its path, one as %TEMP% and the rest. They are
// in the catalogue before the dialog starts.
class ForeignFolderServer : public DialogTest {
 protected:
  void SetUp() override {
    fixtures.RegisterServer(fixture);
    fixtures.RegisterAsControl(kFixturesName);
    storedCopy = storedFolder.Copy(fixture);
    stored.RegisterServer(storedCopy);
    stored.RegisterAsControl(kStoredName);
    expandedCopy = expandedFolder.Copy(fixture);
    expanded.RegisterServer(L"%TEMP%\\" + expandedFolder.Name() + L"\\variables.dll", REG_EXPAND_SZ);
    expanded.RegisterAsControl(kExpandedName);
    DialogTest::SetUp();
  }

  const std::wstring fixture = BesideThisProgram(L"fixtures\\variables.dll");
  ForeignFolder storedFolder, expandedFolder;
  std::wstring storedCopy, expandedCopy;
  ScratchClass fixtures, stored, expanded;
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

TEST_F(ForeignFolderServer, LoadsTheLibraryAndShowsThePathAsTheCodePageConvertsIt) {
  wchar_t temp[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%TEMP%\\", temp, MAX_PATH);
  ASSERT_EQ(expandedFolder.Path(), temp + expandedFolder.Name()) << "%TEMP% names the temporary folder";

  ShowLibraryOf(Narrow(kFixturesName), fixtures.Clsid());
  const std::vector<std::string> outline = dialog.LibraryTree().Outline();
  const std::string report = dialog.UpperPane();
  ASSERT_EQ(report.substr(0, report.find("\r\n")), "TYPELIBARAY Variables");
  ASSERT_GT(outline.size(), 6u);
  const std::string fileLine = "\r\nFile = " + Narrow(fixture.c_str()) + "\r\n";
  ASSERT_NE(report.find(fileLine), std::string::npos) << report;

  struct Case {
    const char* what;
    const wchar_t* name;
    const ScratchClass& control;
    const std::wstring& copy;
  } cases[] = {
      {"a path stored as it is", kStoredName, stored, storedCopy},
      {"a path stored with an environment reference", kExpandedName, expanded, expandedCopy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = Narrow(c.copy.c_str());
    ASSERT_NE(shown.find("\\??"), std::string::npos) << shown << ": the folder's name must lie outside the code page";
    HICON previous = dialog.Icon();
    ASSERT_TRUE(dialog.ClickItem(dialog.ControlTree(), dialog.ControlItem(Narrow(c.name))));
    ASSERT_TRUE(WaitFor([&] { return dialog.Caption() == shown || dialog.ErrorBoxShown(); }));
    ErrorBoxSeen box = dialog.ReadAndCloseErrorBox(0);
    EXPECT_FALSE(box.found) << box.text;
    EXPECT_EQ(dialog.Caption(), shown);
    EXPECT_EQ(dialog.LibraryTree().Outline(), outline) << "the same library as from the fixtures folder";
    EXPECT_EQ(dialog.UpperPane(), Replaced(Replaced(report, fileLine, "\r\nFile = " + shown + "\r\n"),
                                           GuidText(fixtures.Clsid()), GuidText(c.control.Clsid())));
    HICON icon = dialog.Icon();
    EXPECT_NE(icon, nullptr) << "the copy's icon";
    EXPECT_NE(icon, previous) << "taken from the copy anew";
  }
}
