/*
 * Inserts lines into a real tree control and compares an indented outline read back from it.
 * InsertTreeItem takes a parent or a level; without a parent it uses the last line one level up,
 * which it remembers between calls. The order of the calls therefore decides the shape, and each
 * test begins with a level 1 line.
 */
#include "present/tree_items.h"

#include <gtest/gtest.h>

#include <string>

#include "support/hand_model.h"
#include "support/library_window.h"
#include "support/tree_outline.h"

TEST(InsertTreeItem, LevelsPutEachLineUnderTheLastLineOneLevelUp) {
  LibraryWindow window;
  HandModel model;
  FunctionEntry* ping = model.Function("Ping");
  struct Step {
    const char* text;
    int level;
    const void* record;
  } steps[] = {
      {"A", 1, nullptr}, {"B", 2, nullptr}, {"C", 3, ping}, {"D", 2, nullptr}, {"E", 3, nullptr},
      {"F", 4, nullptr}, {"G", 5, nullptr}, {"H", 1, nullptr}, {"I", 2, nullptr}, {"J", 1, nullptr},
  };
  // "D" goes back to level 2 after "C", so it lands under "A", and "E" then lands under "D", not
  // "B".
  for (const Step& step : steps) EXPECT_TRUE(InsertTreeItem(window.tree, nullptr, step.text, step.level, step.record));
  EXPECT_EQ(ReadOutline(window.tree), "A\n  B\n    C [function Ping]\n  D\n    E\n      F\n        G\nH\n  I\nJ\n");
}

TEST(InsertTreeItem, AGivenParentWinsAndIsRememberedForItsLevel) {
  LibraryWindow window;
  HTREEITEM first = InsertTreeItem(window.tree, nullptr, "first", 1, nullptr);
  InsertTreeItem(window.tree, nullptr, "second", 1, nullptr);
  InsertTreeItem(window.tree, nullptr, "under second", 2, nullptr);
  // The level alone would put it under "second"; the parent puts it under "first".
  EXPECT_TRUE(InsertTreeItem(window.tree, first, "probed", 2, nullptr));
  // Lands under "probed", the latest level 2 line, although "under second" was also inserted at
  // level 2.
  InsertTreeItem(window.tree, nullptr, "under probed", 3, nullptr);
  EXPECT_EQ(ReadOutline(window.tree), "first\n  probed\n    under probed\nsecond\n  under second\n");
}

TEST(InsertTreeItem, KeepsTheWholeTextAndEveryLevelUpToNine) {
  LibraryWindow window;
  const std::string longText(600, 'x');
  std::string expected;
  for (int level = 1; level <= MAX_TREE_LEVEL; ++level) {
    std::string text = "level " + std::to_string(level);
    InsertTreeItem(window.tree, nullptr, text.c_str(), level, nullptr);
    // The outline indents by two blanks per level below the first, so level 3 gets 4.
    expected += std::string(2 * (level - 1), ' ') + text + "\n";
  }
  InsertTreeItem(window.tree, nullptr, longText.c_str(), 1, nullptr);
  expected += longText + "\n";
  EXPECT_EQ(ReadOutline(window.tree), expected);
}
