#include "cli/list_diff.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace {

using Json = nlohmann::json;

constexpr std::string_view kCheckFields[] = {"status", "code", "message", "types"};
constexpr std::string_view kProbeFields[] = {"objectSafety"};

bool Among(const auto& fields, std::string_view field) {
  return std::find(std::begin(fields), std::end(fields), field) != std::end(fields);
}

bool Checked(const Json& row) {
  auto status = row.find("status");
  return status != row.end() && *status != "unchecked";
}

Json ChangedFields(const Json& before, const Json& after) {
  const bool bothChecked = Checked(before) && Checked(after);
  Json fields = Json::object();
  for (const auto& [field, old] : before.items()) {
    auto now = after.find(field);
    if (field == "clsid" || now == after.end()) continue;
    if (Among(kCheckFields, field) && !bothChecked) continue;
    if (Among(kProbeFields, field) && (old.is_null() || now->is_null())) continue;
    if (old != *now) fields[field] = {{"before", old}, {"after", *now}};
  }
  return fields;
}

std::map<std::string, const Json*> ByClsid(const SavedList& list) {
  std::map<std::string, const Json*> rows;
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
