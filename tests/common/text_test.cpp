/*
 * Checks the conversions between wide and narrow text, the bounded append and the table of error
 * messages. ToNarrow hands out a buffer that its next call overwrites, so a text that must last is
 * copied, as DupNarrow does into an arena. Texts too long for their buffer are cut and still
 * terminated.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/arena.h"
#include "common/error_codes.h"

TEST(ToNarrow, NullGivesNone) { EXPECT_STREQ(ToNarrow(nullptr), "<none>"); }

TEST(ToNarrow, ConvertsAndOverwritesItsBuffer) {
  const char* first = ToNarrow(L"first");
  EXPECT_STREQ(first, "first");
  const char* second = ToNarrow(L"x");
  // The same pointer comes back, so the first result is gone after the second call.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "x");
}

TEST(ToNarrow, CutsLongTextsAt511Bytes) {
  // 511 is the longest text that fits whole, and 512 the shortest that loses a character.
  for (size_t length : {511u, 512u, 600u, 5000u}) {
    std::wstring wide(length, L'a');
    std::string narrow = ToNarrow(wide.c_str());
    EXPECT_EQ(narrow.size(), std::min<size_t>(length, 511)) << length;
    EXPECT_EQ(narrow, std::string(narrow.size(), 'a'));
  }
}

TEST(NarrowInto, ConvertsIntoTheBufferAndCutsAtItsEnd) {
  struct Case {
    const wchar_t* wide;
    size_t size;
    const char* expected;
  } cases[] = {
      {L"C:\\\u6d4b\u8bd5\\x.dll", 16, "C:\\??\\x.dll"},  // what code page 1252 lacks is "?"
      {L"C:\\\u6d4b\u8bd5\\x.dll", 8, "C:\\??\\x"},
      {L"abc", 1, ""},
      {L"", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char buffer[32];
    // The filler makes a stray write visible: the byte just after the given size must still be
    // 'z'.
    std::memset(buffer, 'z', sizeof buffer);
    NarrowInto(buffer, c.size, c.wide);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[c.size], 'z') << "nothing written past the buffer";
  }
}

TEST(ToWide, ConvertsAndCutsLongTexts) {
  EXPECT_STREQ(ToWide("IFoo"), L"IFoo");
  EXPECT_STREQ(ToWide(""), L"");
  std::string narrow(700, 'b');
  EXPECT_EQ(std::wstring(ToWide(narrow.c_str())), std::wstring(511, L'b'));
  EXPECT_STREQ(ToWide("short"), L"short");  // no rest of the long text left behind
}

TEST(DupNarrow, CopiesIntoTheArena) {
  Arena arena;
  char* a = nullptr;
  char* b = nullptr;
  ASSERT_EQ(DupNarrow(arena, L"name", &a), 0);
  ASSERT_EQ(DupNarrow(arena, nullptr, &b), 0);
  EXPECT_STREQ(a, "name");
  EXPECT_STREQ(b, "<none>");
  // This call overwrites ToNarrow's buffer. That the copy still says "name" afterwards shows that
  // it doesn't point there.
  EXPECT_NE(a, ToNarrow(L"other"));
  EXPECT_STREQ(a, "name");
}

TEST(AppendText, CutsAtTheBufferEnd) {
  char buffer[8] = "abc";
  char guard = 0x5a;
  // Of the eight bytes three are taken and one is for the terminator, so four of the new
  // characters fit.
  AppendText(buffer, sizeof buffer, "defghijk");
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(guard, 0x5a);
  // Appending to a full buffer changes nothing.
  AppendText(buffer, sizeof buffer, "x");
  EXPECT_STREQ(buffer, "abcdefg");
}

// Codes without a message of their own, among them zero, positive numbers and an HRESULT, give
// "Unknown error" and never null.
TEST(ErrorMessage, TableOfCodes) {
  struct Case {
    int code;
    const char* message;
  } cases[] = {
      {-1, "Memory allocation failed"},
      {-2, "Too may libraries"},
      {-3, "Could not create 'Component Categories Manager'"},
      {-4, "Could not create EnumClassesOfCategories"},
      {-5, "Could not retrieve control's filename [No InprocServer32?]"},
      {-6, "Could not load library"},
      {-7, "No Library Attributes"},
      {-8, "Could not get GetTypeComp Interface"},
      {-9, "No Library Type Info"},
      {-10, "No Library Type Kind"},
      {-11, "Unknown error"},
      {-12, "No Types in Library"},
      {-13, "Unknown error"},
      {-14, "No VARDESC"},
      {-15, "No FUNCDESC"},
      {0, "Unknown error"},
      {1, "Unknown error"},
      {-16, "Unknown error"},
      {static_cast<int>(0x80004005), "Unknown error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ErrorMessage(c.code), c.message) << c.code;
}
