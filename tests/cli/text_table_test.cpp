// The text tables' counts: a count of one names one thing.
#include <gtest/gtest.h>

#include "cli/output/text_table.h"

TEST(TextTable, CountsSayOneOrMany) {
  EXPECT_EQ(Counted(0, "control", "controls"), "0 controls");
  EXPECT_EQ(Counted(1, "control", "controls"), "1 control");
  EXPECT_EQ(Counted(2, "library", "libraries"), "2 libraries");
  EXPECT_EQ(Counted(1, "library", "libraries"), "1 library");
}
