// More registered controls than the catalogue holds. These run only in the crowded copy of
// the prefix (tools/make-crowded-prefix.sh), through their own CTest entry, so that the
// project's own prefix keeps a catalogue that the other tests and the program can show.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/guid_text.h"
#include "discovery/control_catalogue.h"
#include "support/upper_pane_window.h"

namespace {

DWORD CrowdedControls() {
  DWORD count = 0;
  DWORD size = sizeof count;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\ctrlscope-tests", "CrowdedControls", RRF_RT_REG_DWORD, nullptr,
                   &count, &size) != ERROR_SUCCESS)
    return 0;
  return count;
}

class CrowdedCatalogue : public testing::Test {
 protected:
  void SetUp() override {
    if (CrowdedControls() <= MAX_CONTROLS) GTEST_SKIP() << "runs in the crowded prefix only";
  }
};

std::string Text(const CLSID& clsid) { return GuidText(clsid); }

TEST_F(CrowdedCatalogue, EnumerationStopsAtSixHundred) {
  static ControlEntry entries[MAX_CONTROLS + 1];
  entries[MAX_CONTROLS].name = const_cast<char*>("beyond");
  EXPECT_EQ(EnumerateControls(entries, MAX_CONTROLS), ERR_TOO_MANY_LIBRARIES);
  std::set<std::string> classes;
  for (int i = 0; i < MAX_CONTROLS; ++i) {
    ASSERT_NE(entries[i].name, nullptr) << i;
    classes.insert(Text(entries[i].clsid));
  }
  EXPECT_EQ(classes.size(), static_cast<size_t>(MAX_CONTROLS)) << "each class once";
  EXPECT_STREQ(entries[MAX_CONTROLS].name, "beyond");
}

TEST_F(CrowdedCatalogue, TreeShowsExactlySixHundredControls) {
  UpperPaneWindow window;
  EXPECT_EQ(FillControlTree(window.Tree()), MAX_CONTROLS);
  std::vector<HTREEITEM> items = ChildItems(window.Tree(), TVI_ROOT);
  ASSERT_EQ(items.size(), static_cast<size_t>(MAX_CONTROLS));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(ItemData(window.Tree(), items[i]), reinterpret_cast<LPARAM>(&controlCatalogue[i]));
    EXPECT_EQ(ChildItems(window.Tree(), items[i]).size(), 1u);
    if (i > 0) {
      EXPECT_LE(CompareControlNames(&controlCatalogue[i - 1], &controlCatalogue[i]), 0);
    }
  }
}

TEST_F(CrowdedCatalogue, LargerArraysHoldEveryControl) {
  std::vector<ControlEntry> entries(CrowdedControls() + 100);
  int count = EnumerateControls(entries.data(), static_cast<int>(entries.size()));
  EXPECT_GT(count, static_cast<int>(CrowdedControls()));
  // The one crowd control without a user type name.
  int unnamed = 0;
  for (int i = 0; i < count; ++i)
    if (std::string(entries[i].name) == "<none>") {
      ++unnamed;
      EXPECT_EQ(Text(entries[i].clsid), "{C0C0C0C0-0000-4000-8000-000000000000}");
    }
  EXPECT_EQ(unnamed, 1);
}

// The uncapped read gives every class the large array gives, in the same order.
TEST_F(CrowdedCatalogue, ReadControlsHasNoCap) {
  std::vector<ControlEntry> entries(CrowdedControls() + 100);
  int count = EnumerateControls(entries.data(), static_cast<int>(entries.size()));
  std::vector<ControlEntry> all;
  ASSERT_EQ(ReadControls(all), count);
  ASSERT_EQ(all.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(Text(all[i].clsid), Text(entries[i].clsid)) << i;
    EXPECT_STREQ(all[i].name, entries[i].name) << i;
  }
}

}  // namespace
