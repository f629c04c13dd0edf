/*
 * Runs three lookups that turn an integer kind into display text, each against a table of values
 * and exact texts; values outside the named ones pin the fallback text.
 */
#include <gtest/gtest.h>

#include <climits>

#include "present/reports.h"

namespace {

struct NameCase {
  int value;
  const char* text;
};

}  // namespace

TEST(FuncKindName, EveryKindAndTheCapitalisedFallback) {
  const NameCase cases[] = {
      {0, "Virtual"}, {1, "Pure Virtual"}, {2, "None Vitual"}, {3, "Static"}, {4, "Dispatch"},
      {5, "<None>"},  {-1, "<None>"},      {100, "<None>"},    {INT_MIN, "<None>"},
  };
  for (const NameCase& c : cases) EXPECT_STREQ(FuncKindName(c.value), c.text) << c.value;
}

TEST(InvokeKindName, WholeValuesOnlyAndTheLowerCaseFallback) {
  const NameCase cases[] = {
      {1, "normal function"}, {2, "propget"}, {4, "propput"}, {8, "propputref"},
      {0, "<none>"},          {3, "<none>"},  {5, "<none>"},  {6, "<none>"},
      {7, "<none>"},          {9, "<none>"},  {12, "<none>"}, {16, "<none>"},
      {-1, "<none>"},
  };
  for (const NameCase& c : cases) EXPECT_STREQ(InvokeKindName(c.value), c.text) << c.value;
}

// Value 3 is the platform's SYS_WIN64, which gets the fallback.
TEST(SysKindName, Win16AndWin32AreNamed) {
  const NameCase cases[] = {
      {0, "SYS_WIN16"}, {1, "SYS_WIN32"}, {2, "SYS_UNKNOWN"}, {3, "SYS_UNKNOWN"}, {4, "SYS_UNKNOWN"},
      {-1, "SYS_UNKNOWN"},
  };
  for (const NameCase& c : cases) EXPECT_STREQ(SysKindName(c.value), c.text) << c.value;
}
