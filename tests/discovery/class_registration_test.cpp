// The registry read by hand, as listings read either view, against what the platform's own
// lookups give for this process's view.
#include "discovery/class_registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/guid_text.h"
#include "discovery/control_catalogue.h"
#include "discovery/server_file.h"

namespace {

// Compares two routes to the same registry facts: the hand-written reader restricted to this
// process's view, and the catalogue built from platform calls. The class lists must agree first;
// then each control's name, server key and server path are checked in turn.
std::string Text(const CLSID& clsid) { return GuidText(clsid); }

}  // namespace

TEST(ClassRegistration, ReadsThisViewAsThePlatformsCategoryManagerAndNamesDo) {
  std::vector<ControlEntry> platform;
  ASSERT_GT(ReadControls(platform), 0);
  std::vector<CLSID> classes;
  ASSERT_TRUE(ReadControlClasses(OwnView(), classes));

  std::vector<std::string> byHand, byPlatform;
  for (const CLSID& clsid : classes) byHand.push_back(Text(clsid));
  for (const ControlEntry& entry : platform) byPlatform.push_back(Text(entry.clsid));
  // The two sources promise no common order, so both lists are sorted; a class missing or
  // duplicated on one side still shows.
  std::sort(byHand.begin(), byHand.end());
  std::sort(byPlatform.begin(), byPlatform.end());
  EXPECT_EQ(byHand, byPlatform);

  for (const ControlEntry& entry : platform) {
    SCOPED_TRACE(entry.name);
    ClassRegistration registration = ReadClassRegistration(entry.clsid, OwnView());
    EXPECT_EQ(registration.name, entry.name) << "the full user type name";
    ServerFile server = GetServerFileForms(&entry.clsid);
    // A null path stands for a class without a server, and the path comparison is then skipped.
    EXPECT_EQ(registration.hasServerKey, server.wide != nullptr);
    if (server.wide) {
      EXPECT_EQ(registration.loaderPath, server.wide) << "the path the loader opens";
    }
  }
}
