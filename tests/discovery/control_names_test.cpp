#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "discovery/control_catalogue.h"

namespace {

int Compare(const char* a, const char* b) {
  ControlEntry x = {};
  ControlEntry y = {};
  x.name = const_cast<char*>(a);
  y.name = const_cast<char*>(b);
  return CompareControlNames(&x, &y);
}

int Sign(int value) { return (value > 0) - (value < 0); }

struct NameOrder {
  const char* a;
  const char* b;
  int order;  // -1: a sorts first, 0: equal, 1: b sorts first
};

// The order does not depend on the case of letters; the six characters between the capitals
// and the small letters sort before every letter; a name sorts before its continuations;
// bytes from 128 up come after all of ASCII, by their code. Both directions are checked.
const NameOrder kOrders[] = {
    {"Demo Gallery Control", "demo gallery control", 0},
    {"ScriptControl Object", "SCRIPTCONTROL OBJECT", 0},
    {"mIxEd CaSe", "MiXeD cAsE", 0},
    {"", "", 0},
    {"[x", "Ax", -1},
    {"\\x", "Ax", -1},
    {"]x", "Ax", -1},
    {"^x", "Ax", -1},
    {"_x", "Ax", -1},
    {"`x", "Ax", -1},
    {"[x", "ax", -1},
    {"`x", "ax", -1},
    {"_Broken Demo Control", "A", -1},
    {"_Broken Demo Control", "a", -1},
    {"_", "Z", -1},
    {"_", "z", -1},
    {"`", "Zebra", -1},
    {"@x", "[x", -1},  // '@' (64) stays below the six
    {"{x", "zx", 1},   // '{' (123) stays above the small letters
    {"Demo", "Demo Gallery", -1},
    {"DEMO", "demo gallery", -1},
    {"demo", "DEMO GALLERY", -1},
    {"DEMO Gallery", "Demo Gallery Control", -1},
    {"", "a", -1},
    {"\x80", "z", 1},
    {"\x80", "~", 1},
    {"\x80", "\x7f", 1},
    {"D\xE9mo", "Demo Gallery Control", 1},
    {"D\xE9mo", "DEMO", 1},
    {"\xE9", "\xC9", 1},  // accented letters are not folded
    {"\x80", "\xFF", -1},
    {"a\xFF", "a\x80", 1},
};

TEST(CompareControlNames, OrdersPairsByFoldedBytes) {
  for (const NameOrder& c : kOrders) {
    SCOPED_TRACE(std::string("\"") + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(Sign(Compare(c.a, c.b)), c.order);
    EXPECT_EQ(Sign(Compare(c.b, c.a)), -c.order);
  }
}

TEST(CompareControlNames, SortsACatalogueWithQsort) {
  const char* names[] = {"Zeta", "\xC4rger", "alpha", "_hidden", "Alpha Two", "ALPHA", "beta", "[bracket"};
  ControlEntry entries[std::size(names)] = {};
  for (size_t i = 0; i < std::size(names); ++i) entries[i].name = const_cast<char*>(names[i]);
  std::qsort(entries, std::size(entries), sizeof(ControlEntry), CompareControlNames);

  std::vector<std::string> sorted;
  for (const ControlEntry& entry : entries) sorted.push_back(entry.name);
  ASSERT_EQ(sorted.size(), 8u);
  EXPECT_EQ(sorted[0], "[bracket");
  EXPECT_EQ(sorted[1], "_hidden");
  // "alpha" and "ALPHA" compare equal: either order.
  EXPECT_TRUE((sorted[2] == "alpha" && sorted[3] == "ALPHA") || (sorted[2] == "ALPHA" && sorted[3] == "alpha"));
  EXPECT_EQ(sorted[4], "Alpha Two");
  EXPECT_EQ(sorted[5], "beta");
  EXPECT_EQ(sorted[6], "Zeta");
  EXPECT_EQ(sorted[7], "\xC4rger");
}

}  // namespace
