/*
 * Checks how an Outcome pairs the program's own error code with an optional HRESULT, whether it is
 * built directly or from the single integer of a dialog. The HRESULT shows in the text and counts
 * in comparisons.
 */
#include "common/error_codes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

// A dialog reader's result becomes the program's code with the platform's HRESULT beside it,
// never one integer read by its size again.
TEST(Outcome, FromADialogResult) {
  // Zero and positive results are no failure, the program's small negative codes stay as they are,
  // and an HRESULT becomes ERR_PLATFORM with its value kept beside it.
  struct Case {
    int result;
    ErrorCode code;
    std::optional<long> platformCode;
    std::string text;
  } cases[] = {
      {0, ERR_NONE, std::nullopt, ""},
      {12, ERR_NONE, std::nullopt, ""},  // a count
      {ERR_NO_MEMORY, ERR_NO_MEMORY, std::nullopt, "Memory allocation failed"},
      {ERR_NO_FUNCDESC, ERR_NO_FUNCDESC, std::nullopt, "No FUNCDESC"},
      {TYPE_E_ELEMENTNOTFOUND, ERR_PLATFORM, TYPE_E_ELEMENTNOTFOUND, "Unknown error (0x8002802B)"},
      {E_OUTOFMEMORY, ERR_PLATFORM, E_OUTOFMEMORY, "Unknown error (0x8007000E)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Outcome outcome = Outcome::FromDialogResult(c.result);
    EXPECT_EQ(outcome.Code(), c.code);
    EXPECT_EQ(outcome.Failed(), c.code != ERR_NONE);
    EXPECT_EQ(outcome.PlatformCode(), c.platformCode);
    // The text is compared for failures only, so the empty strings of the first two cases are
    // never checked.
    if (outcome.Failed()) {
      EXPECT_EQ(outcome.Text(), c.text);
    }
  }
}

TEST(Outcome, TheProgramsCodeWithThePlatformsBesideIt) {
  const Outcome load(ERR_LOAD_LIBRARY, TYPE_E_CANTLOADLIBRARY);
  EXPECT_TRUE(load.Failed());
  EXPECT_STREQ(load.Message(), "Could not load library");
  EXPECT_EQ(load.Text(), "Could not load library (0x80029C4A)");
  EXPECT_EQ(Outcome(ERR_LOAD_LIBRARY).Text(), "Could not load library");
  EXPECT_NE(load, Outcome(ERR_LOAD_LIBRARY)) << "the platform's code is part of the value";
  EXPECT_EQ(load, Outcome(ERR_LOAD_LIBRARY, TYPE_E_CANTLOADLIBRARY));
}
