/*
 * Checks how a COM class's registered server path is read and how an icon is taken from such a
 * file. The path tests register a scratch class with a chosen InprocServer32 value, read it back
 * through the narrow, wide and owning functions, and compare the result with a table. Across the
 * tables, null or an absent value means that there is no server key, while an empty string means
 * that the key exists but yields no usable path. The scratch class must stay alive while its path
 * is read, since its registration goes away with it. Tests that set environment variables clear
 * them at their end.
 */
#include "discovery/server_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/scoped.h"
#include "support/fixtures.h"
#include "support/foreign_folder.h"
#include "support/scratch_class.h"
#include "discovery/class_registration.h"
#include "discovery/control_icon.h"

namespace {

// Gives the platform's own expansion as the expected value, so the tests don't depend on where the
// system folder lies.
std::string Expanded(const std::string& text) {
  char buffer[4096] = {};
  ExpandEnvironmentStringsA(text.c_str(), buffer, sizeof buffer);
  return buffer;
}

std::wstring ExpandedW(const std::wstring& text) {
  wchar_t buffer[4096] = {};
  // The wide function takes its size in characters, not bytes, hence 4096 where the narrow helper
  // can use sizeof.
  ExpandEnvironmentStringsW(text.c_str(), buffer, 4096);
  return buffer;
}

// Quotes the text so that a failure message tells a null pointer from an empty string, and so that
// null is never streamed as text.
std::string Shown(const char* text) { return text ? std::string("\"") + text + "\"" : "null"; }

const std::wstring kChinese = L"\u6d4b\u8bd5";  // 测试, outside code page 1252

}  // namespace

TEST(GetServerFile, ReadsTheDefaultValueOfInprocServer32) {
  // A variable of the test's own, so that an expansion can outgrow the path buffer.
  ASSERT_TRUE(SetEnvironmentVariableA("CTRLSCOPE_TEST_LONG_DIR", std::string(200, 'd').c_str()));
  const std::string system = "%SystemRoot%\\System32\\msscript.ocx";
  // With its terminator this path takes 260 bytes, which is MAX_PATH. It is the longest one the
  // table expects back; the case that adds a "y" makes 260 bytes with no room for a terminator and
  // expects an empty path.
  const std::string longest = "C:\\" + std::string(252, 'x') + ".dll";  // 259 bytes
  struct Case {
    const char* what;
    std::function<void(ScratchClass&)> registration;
    // Just its being null or not is looked at. The text itself is compared with expectedText,
    // which is why cases with a real path still put "" here.
    const char* expected;  // null: no path at all
    std::string expectedText;
  } cases[] = {
      {"class not registered", [](ScratchClass&) {}, nullptr, ""},
      {"no InprocServer32", [](ScratchClass& c) { c.RegisterWithoutServer(); }, nullptr, ""},
      {"no default value", [](ScratchClass& c) { c.RegisterServerWithoutValue(); }, "", ""},
      {"empty path", [](ScratchClass& c) { c.RegisterServer(""); }, "", ""},
      {"plain path", [](ScratchClass& c) { c.RegisterServer("C:\\Controls\\grid.ocx"); }, "", "C:\\Controls\\grid.ocx"},
      {"REG_SZ is returned as stored", [&](ScratchClass& c) { c.RegisterServer(system); }, "", system},
      {"REG_EXPAND_SZ is expanded", [&](ScratchClass& c) { c.RegisterServer(system, REG_EXPAND_SZ); }, "",
       Expanded(system)},
      {"259 bytes are held whole", [&](ScratchClass& c) { c.RegisterServer(longest); }, "", longest},
      {"260 bytes without a terminator", [&](ScratchClass& c) { c.RegisterServerBytes(longest + "y"); }, "", ""},
      {"300 bytes", [](ScratchClass& c) { c.RegisterServer(std::string(300, 'p')); }, "", ""},
      {"an expansion longer than the buffer",
       [](ScratchClass& c) {
         // The stored text is short, 25 + 1 + 25 + 4 = 55 characters, but it expands to 200 + 1 +
         // 200 + 4 = 405. The case therefore fails on the expanded length, not on the stored one,
         // and expects an empty path instead of a cut one.
         c.RegisterServer("%CTRLSCOPE_TEST_LONG_DIR%\\%CTRLSCOPE_TEST_LONG_DIR%.dll", REG_EXPAND_SZ);
       },
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new class for each case keeps one case's registration from showing through in the next.
    ScratchClass scratch;
    c.registration(scratch);
    const char* path = GetServerFile(&scratch.Clsid());
    if (!c.expected) {
      EXPECT_EQ(path, nullptr) << Shown(path);
      continue;
    }
    // Stops here on null, because building a std::string from a null pointer is undefined.
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), c.expectedText);
  }
  SetEnvironmentVariableA("CTRLSCOPE_TEST_LONG_DIR", nullptr);
  EXPECT_EQ(GetServerFile(nullptr), nullptr);
}

// Runs one table through three readers, the owning ServerPath, the listing's ReadClassServer and
// GetServerFileForms, so a change to the length or expansion rule in one of them shows up as a
// disagreement.
TEST(GetServerFileForms, ReadsThePathAsTheRegistryHoldsIt) {
  const std::wstring foreign = L"C:\\" + kChinese + L"\\held_gadget.dll";
  // Each of the two characters must turn into one "?". If the code page could hold them, the
  // narrow and wide forms would agree and the cases below would prove nothing.
  ASSERT_EQ(AnsiText(foreign), "C:\\??\\held_gadget.dll") << "the folder's name must lie outside the code page";
  const std::wstring inSystem = L"%SystemRoot%\\" + kChinese + L"\\gadget.ocx";
  // Builds a path of letters + 7 characters: "C:\" is 3 and ".dll" is 4. So path(252) has 259 and
  // fits with its terminator, while path(253) has 260 and is expected to come back empty.
  auto path = [](size_t letters) { return L"C:\\" + std::wstring(letters, L'\u6d4b') + L".dll"; };
  // A failed ASSERT returns from this lambda alone. The calling case goes on, and the failure is
  // still recorded.
  auto set = [](const wchar_t* value) { ASSERT_TRUE(SetEnvironmentVariableW(L"CTRLSCOPE_TEST_DIR", value)); };
  struct Case {
    const char* what;
    std::function<void(ScratchClass&)> registration;
    bool found;  // false: no path at all
    std::wstring expected;
  } cases[] = {
      {"no InprocServer32", [](ScratchClass& c) { c.RegisterWithoutServer(); }, false, L""},
      {"no default value", [](ScratchClass& c) { c.RegisterServerWithoutValue(); }, true, L""},
      {"a folder outside the ANSI code page", [&](ScratchClass& c) { c.RegisterServer(foreign); }, true, foreign},
      {"259 such characters are held whole", [&](ScratchClass& c) { c.RegisterServer(path(252)); }, true, path(252)},
      {"260 characters", [&](ScratchClass& c) { c.RegisterServer(path(253)); }, true, L""},
      {"REG_EXPAND_SZ around such a folder", [&](ScratchClass& c) { c.RegisterServer(inSystem, REG_EXPAND_SZ); }, true,
       ExpandedW(inSystem)},
      {"REG_EXPAND_SZ of a variable holding such a folder",
       [&](ScratchClass& c) {
         set((L"C:\\" + kChinese).c_str());
         c.RegisterServer(std::wstring(L"%CTRLSCOPE_TEST_DIR%\\gadget.dll"), REG_EXPAND_SZ);
       },
       true, L"C:\\" + kChinese + L"\\gadget.dll"},
      {"an expansion of 259 characters",
       [&](ScratchClass& c) {
         set(std::wstring(252, L'\u6d4b').c_str());
         // The variable supplies the 252 letters, so the expanded text equals path(252) exactly.
         // The next case sets one letter more and goes over the limit.
         c.RegisterServer(std::wstring(L"C:\\%CTRLSCOPE_TEST_DIR%.dll"), REG_EXPAND_SZ);
       },
       true, path(252)},
      {"an expansion of 260 characters",
       [&](ScratchClass& c) {
         set(std::wstring(253, L'\u6d4b').c_str());
         c.RegisterServer(std::wstring(L"C:\\%CTRLSCOPE_TEST_DIR%.dll"), REG_EXPAND_SZ);
       },
       true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchClass scratch;
    // Registering also sets the variable that some cases need, and it must hold that value when
    // the paths are read below, as several cases share its name.
    c.registration(scratch);
    // The console's owning form and the listing's loader path follow the same rule.
    std::optional<std::wstring> owned = ServerPath(scratch.Clsid());
    ClassRegistration registration = ReadClassServer(scratch.Clsid(), OwnView());
    EXPECT_EQ(owned.has_value(), c.found);
    EXPECT_EQ(registration.hasServerKey, c.found);
    if (c.found) {
      EXPECT_EQ(owned.value_or(L"?"), c.expected);
      EXPECT_EQ(registration.loaderPath, c.expected);
    }
    ServerFile server = GetServerFileForms(&scratch.Clsid());
    if (!c.found) {
      EXPECT_EQ(server.wide, nullptr);
      EXPECT_EQ(server.narrow, nullptr) << Shown(server.narrow);
      continue;
    }
    // Both pointers are checked before they are turned into strings. An empty path must arrive as
    // an empty string in both forms, not as null.
    ASSERT_NE(server.wide, nullptr);
    ASSERT_NE(server.narrow, nullptr);
    EXPECT_EQ(std::wstring(server.wide), c.expected);
    EXPECT_EQ(std::string(server.narrow), AnsiText(c.expected)) << "the platform's conversion, \"?\" and all";
  }
  SetEnvironmentVariableW(L"CTRLSCOPE_TEST_DIR", nullptr);
}

// Looking the file up proves that the expansion leads to a real place, which the absence of "%"
// alone would not.
TEST(GetServerFile, AnExpandedPathNamesNoVariable) {
  ScratchClass scratch;
  scratch.RegisterServer("%SystemRoot%\\System32\\stdole2.tlb", REG_EXPAND_SZ);
  const char* path = GetServerFile(&scratch.Clsid());
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path).find('%'), std::string::npos) << path;
  EXPECT_NE(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << path;
}

// The returned pointer leads to storage shared between calls, so a caller who needs the text after
// another call must copy it first. Equal addresses and the changed text behind the first pointer
// both show this.
TEST(GetServerFile, TheNextCallOverwritesTheText) {
  ScratchClass first;
  first.RegisterServer("C:\\first.dll");
  ScratchClass second;
  second.RegisterServer("C:\\second.dll");
  const char* a = GetServerFile(&first.Clsid());
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "C:\\first.dll");
  const char* b = GetServerFile(&second.Clsid());
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "C:\\second.dll");
}

TEST(ExtractControlIcon, HandsOutTheFirstLargeIconOrNull) {
  ForeignFolder folder;
  struct Case {
    const char* what;
    std::wstring path;
    bool icon;
  } cases[] = {
      {"a DLL with an icon", FixturePath(L"variables.dll"), true},
      {"the same in a folder named outside the ANSI code page", folder.Copy(FixturePath(L"variables.dll")), true},
      {"an icon file", FixturePath(L"variables.ico"), true},
      {"a DLL without icons", FixturePath(L"typetexts.dll"), false},
      {"a type library file", FixturePath(L"variables.tlb"), false},
      {"a missing file", FixturePath(L"no-such-file.dll"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tally runs on across cases, so the count is taken as a difference from this reading.
    IconTally before = CountIcons();
    // The handle owns the icon and releases it at the end of the case.
    IconHandle icon(ExtractControlIcon(c.path.c_str()));
    EXPECT_EQ(static_cast<bool>(icon), c.icon);
    EXPECT_EQ(CountIcons().extracted - before.extracted, c.icon ? 1 : 0) << "each icon handed out is counted";
    if (icon) {
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon.Get(), &info));
      BITMAP bitmap{};
      // A monochrome icon has no colour bitmap, so its mask is measured instead. Width is the
      // dimension to compare, because such a mask holds two images one above the other and is
      // twice as high.
      GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
      EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXICON)) << "the large icon, not the small one";
      // GetIconInfo creates both bitmaps for the caller, who has to delete them; destroying the
      // icon doesn't free them.
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
  }
  EXPECT_EQ(ExtractControlIcon(nullptr), nullptr);
}

TEST(GetServerFile, ARemovedClassHasNoServer) {
  // The identifier is copied out of the inner scope, since it is needed after the scratch class is
  // gone.
  CLSID removed{};
  {
    ScratchClass scratch;
    scratch.RegisterServer("C:\\gone.dll");
    removed = scratch.Clsid();
    // Shows that the class had a server while registered, so the null below comes from its
    // removal.
    ASSERT_NE(GetServerFile(&removed), nullptr);
  }
  EXPECT_EQ(GetServerFile(&removed), nullptr) << "the test's registration is gone with it";
}
