// The catalogue as the prefix's registry gives it: the demo controls that the project
// registers and the platform's own script control.
#include "discovery/control_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/text.h"
#include "demo_controls.h"
#include "discovery/interface_probe.h"
#include "support/upper_pane_window.h"

namespace {

constexpr CLSID kScriptControl = {0x0E59F1D5, 0x1FBE, 0x11D0, {0x8F, 0xF2, 0x00, 0xA0, 0xD1, 0x00, 0x38, 0xBC}};

std::string Narrow(const wchar_t* wide) { return ToNarrow(wide); }

int CountControls() {
  static ControlEntry entries[MAX_CONTROLS];
  return EnumerateControls(entries, MAX_CONTROLS);
}

TEST(ControlCatalogue, FillsTheTreeSortedWithAPlaceholderUnderEachControl) {
  UpperPaneWindow window;
  int count = FillControlTree(window.Tree());
  std::vector<HTREEITEM> items = ChildItems(window.Tree(), TVI_ROOT);
  ASSERT_EQ(static_cast<int>(items.size()), count);
  ASSERT_GE(count, static_cast<int>(std::size(kDemoControls)) + 1);

  std::vector<std::string> names;
  for (size_t i = 0; i < items.size(); ++i) {
    auto* entry = reinterpret_cast<ControlEntry*>(ItemData(window.Tree(), items[i]));
    SCOPED_TRACE(ItemText(window.Tree(), items[i]));
    // The items point into the catalogue, in the sorted order, each entry showing its name.
    ASSERT_EQ(entry, &controlCatalogue[i]);
    EXPECT_TRUE(IsCatalogueEntry(entry));
    EXPECT_EQ(ItemText(window.Tree(), items[i]), entry->name);
    EXPECT_EQ(entry->probedInterfaces, nullptr);
    if (i > 0) {
      EXPECT_LE(CompareControlNames(&controlCatalogue[i - 1], entry), 0) << "after " << controlCatalogue[i - 1].name;
    }

    std::vector<HTREEITEM> children = ChildItems(window.Tree(), items[i]);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(ItemText(window.Tree(), children[0]), "");
    EXPECT_EQ(ItemData(window.Tree(), children[0]), 0);
    // The placeholder gives the control its expansion button.
    TVITEMA data = {};
    data.mask = TVIF_CHILDREN;
    data.hItem = items[i];
    SendMessageA(window.Tree(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data));
    EXPECT_EQ(data.cChildren, 1);
    names.push_back(entry->name);
  }

  auto position = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  auto broken = position(Narrow(L"_Broken Demo Control"));
  auto plain = position(Narrow(L"DEMO Gallery"));
  auto gallery = position(Narrow(L"Demo Gallery Control"));
  auto recorder = position(Narrow(kDemoRecorderName));
  auto script = position("ScriptControl Object");
  for (auto at : {broken, plain, gallery, recorder, script}) ASSERT_LT(at, count);
  // The underscore before the letters, a name before its continuation.
  EXPECT_LT(broken, plain);
  EXPECT_LT(plain, gallery);
  // The recorder's accented letter is a byte from 128 up wherever the ANSI code page has it
  // (1252 in the project's prefix): after every ASCII letter, though before "ScriptControl".
  if (static_cast<unsigned char>(Narrow(kDemoRecorderName)[1]) >= 128) {
    EXPECT_LT(gallery, recorder);
    EXPECT_LT(recorder, script);
  }
}

TEST(ControlCatalogue, EntriesCarryTheClassesAndTheirFullNames) {
  UpperPaneWindow window;
  int count = FillControlTree(window.Tree());
  auto find = [&](const CLSID& clsid) -> const ControlEntry* {
    for (int i = 0; i < count; ++i)
      if (IsEqualCLSID(controlCatalogue[i].clsid, clsid)) return &controlCatalogue[i];
    return nullptr;
  };
  for (const DemoControl& demo : kDemoControls) {
    const ControlEntry* entry = find(*demo.clsid);
    ASSERT_NE(entry, nullptr) << demo.dll << " is not registered as a control";
    EXPECT_EQ(std::string(entry->name), Narrow(demo.name));
  }
  const ControlEntry* script = find(kScriptControl);
  ASSERT_NE(script, nullptr);
  EXPECT_STREQ(script->name, "ScriptControl Object");
}

TEST(EnumerateControls, StopsAtTheCapacityAndReportsAFullArray) {
  int count = CountControls();
  ASSERT_GT(count, 1);

  std::vector<ControlEntry> entries(count + 1);
  EXPECT_EQ(EnumerateControls(entries.data(), count + 1), count);
  // Exactly as many classes as there is room for also reports a full array.
  EXPECT_EQ(EnumerateControls(entries.data(), count), ERR_TOO_MANY_LIBRARIES);
  for (int i = 0; i < count; ++i) EXPECT_NE(entries[i].name, nullptr) << i;

  ControlEntry few[2] = {};
  few[1].name = const_cast<char*>("untouched");
  EXPECT_EQ(EnumerateControls(few, 1), ERR_TOO_MANY_LIBRARIES);
  EXPECT_NE(few[0].name, nullptr);
  EXPECT_STREQ(few[1].name, "untouched");
}

TEST(ReadControls, GivesWhatAnArrayWithRoomToSpareGets) {
  std::vector<ControlEntry> entries(MAX_CONTROLS);
  int count = EnumerateControls(entries.data(), MAX_CONTROLS);
  ASSERT_GT(count, 1);
  std::vector<ControlEntry> all(3);  // whatever it held goes
  ASSERT_EQ(ReadControls(all), count);
  ASSERT_EQ(all.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(IsEqualCLSID(all[i].clsid, entries[i].clsid)) << i;
    EXPECT_STREQ(all[i].name, entries[i].name) << i;
    EXPECT_EQ(all[i].probedInterfaces, nullptr) << i;
  }
}

TEST(EnumerateControls, StartsEveryEntryUnprobed) {
  InterfaceEntry stale = {};
  std::vector<ControlEntry> entries(MAX_CONTROLS);
  for (ControlEntry& entry : entries) entry.probedInterfaces = &stale;
  int count = EnumerateControls(entries.data(), MAX_CONTROLS);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) EXPECT_EQ(entries[i].probedInterfaces, nullptr) << i;
}

TEST(IsCatalogueEntry, TellsCatalogueEntriesFromOtherRecords) {
  EXPECT_TRUE(IsCatalogueEntry(&controlCatalogue[0]));
  EXPECT_TRUE(IsCatalogueEntry(&controlCatalogue[MAX_CONTROLS - 1]));
  EXPECT_FALSE(IsCatalogueEntry(&controlCatalogue[0] + MAX_CONTROLS));  // one past the end
  EXPECT_FALSE(IsCatalogueEntry(reinterpret_cast<const char*>(&controlCatalogue[1]) + 4));
  EXPECT_FALSE(IsCatalogueEntry(nullptr));

  // A probed interface's record, and a control record outside the catalogue whose CLSID
  // begins with the probed interface's tag.
  InterfaceEntry probed = {};
  probed.tag = 12;
  ControlEntry elsewhere = {};
  elsewhere.clsid = CLSID_DemoPlain;
  EXPECT_FALSE(IsCatalogueEntry(&probed));
  EXPECT_FALSE(IsCatalogueEntry(&elsewhere));
}

}  // namespace
