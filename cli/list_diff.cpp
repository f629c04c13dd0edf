/*
 * Compares two saved lists in memory and builds the JSON account of their differences. Each list
 * is indexed by CLSID key, with pointers into its own rows; the later list is then walked to sort
 * its rows into added and changed, and the earlier one to find what is gone. Matched rows are
 * compared field by field, after leaving out what only one of the two runs could have filled.
 */
#include "cli/list_diff.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace {

using Json = nlohmann::json;

constexpr std::string_view kCheckFields[] = {"status", "code", "message", "types", "missingDependencies",
                                             "typeLibRegistered", "officeKillBit", "hive"};
constexpr std::string_view kProbeFields[] = {"objectSafety"};

bool Among(const auto& fields, std::string_view field) {
  return std::find(std::begin(fields), std::end(fields), field) != std::end(fields);
}

// A row with no status at all counts as not checked, like one that says "unchecked".
bool Checked(const Json& row) {
  auto status = row.find("status");
  return status != row.end() && *status != "unchecked";
}

bool Probed(const Json& row) {
  auto safety = row.find("objectSafety");
  return safety != row.end() && !safety->is_null();
}

// The problems that both lists could have found: a check finds "library", a probe "instance".
Json ComparableProblems(const Json& problems, bool bothChecked, bool bothProbed) {
  // Anything but an array comes back as it is, so the caller compares it whole.
  if (!problems.is_array()) return problems;
  Json kept = Json::array();
  for (const Json& problem : problems)
    if ((bothChecked || problem != "library") && (bothProbed || problem != "instance")) kept.push_back(problem);
  return kept;
}

Json ChangedFields(const Json& before, const Json& after) {
  const bool bothChecked = Checked(before) && Checked(after);
  const bool bothProbed = Probed(before) && Probed(after);
  Json fields = Json::object();
  // Only the earlier row's fields are walked, so one that just the later row has is never looked
  // at.
  for (const auto& [field, old] : before.items()) {
    auto now = after.find(field);
    if (field == "clsid" || now == after.end()) continue;
    if (Among(kCheckFields, field) && !bothChecked) continue;
    if (Among(kProbeFields, field) && !bothProbed) continue;
    if (field == "problems") {
      // With only one row checked, ["library", "x"] against ["x"] becomes ["x"] on both sides,
      // which is no change.
      Json was = ComparableProblems(old, bothChecked, bothProbed), is = ComparableProblems(*now, bothChecked, bothProbed);
      if (was != is) fields[field] = {{"before", was}, {"after", is}};
      continue;
    }
    if (old != *now) fields[field] = {{"before", old}, {"after", *now}};
  }
  return fields;
}

std::map<std::string, const Json*> ByClsid(const SavedList& list) {
  std::map<std::string, const Json*> rows;
  // emplace keeps the first row of a key and ignores later ones. The pointers lead into
  // list.controls, so the list must outlive the map.
  for (const Json& row : list.controls) rows.emplace(ClsidKey(row), &row);
  return rows;
}

Json WithView(Json row, int view) {
  row["view"] = view;
  return row;
}

}  // namespace

Json DiffLists(const SavedList& before, const SavedList& after) {
  Json added = Json::array(), removed = Json::array(), changed = Json::array();
  const std::map<std::string, const Json*> oldRows = ByClsid(before), newRows = ByClsid(after);
  const bool sameView = before.view == after.view;
  for (const Json& row : after.controls) {
    // Lists of different views match nothing: every later row is added and every earlier one
    // removed.
    auto match = sameView ? oldRows.find(ClsidKey(row)) : oldRows.end();
    if (match == oldRows.end()) {
      added.push_back(WithView(row, after.view));
      continue;
    }
    Json fields = ChangedFields(*match->second, row);
    if (fields.empty()) continue;
    auto name = row.find("name");
    changed.push_back({{"clsid", row["clsid"]},
                       {"view", after.view},
                       {"name", name != row.end() ? *name : match->second->value("name", Json())},
                       {"fields", std::move(fields)}});
  }
  for (const Json& row : before.controls)
    if (!sameView || !newRows.contains(ClsidKey(row))) removed.push_back(WithView(row, before.view));
  return {{"schema", 1}, {"added", std::move(added)}, {"removed", std::move(removed)}, {"changed", std::move(changed)}};
}
