#include "cli/saved/list_diff.h"

#include <map>

#include "cli/output/control_row.h"

namespace {

using Json = nlohmann::json;

// Whether a saved row was checked: its status says so.
bool Checked(const Json& row) {
  auto status = row.find(FieldOfKind(FieldKind::Status)->name);
  return status != row.end() && *status != LibraryStatusText(LibraryStatus::Unchecked);
}

// Whether a saved row was probed: every field that a probe fills is there and not null.
bool Probed(const Json& row) {
  for (const RowField& field : RowFields()) {
    if (field.filledBy != FilledBy::Probe) continue;
    auto value = row.find(field.name);
    if (value == row.end() || value->is_null()) return false;
  }
  return true;
}

// Whether what fills a field (or finds a problem) filled it in both rows.
bool BothFilled(FilledBy filledBy, bool bothChecked, bool bothProbed) {
  return filledBy == FilledBy::Check ? bothChecked : filledBy == FilledBy::Probe ? bothProbed : true;
}

// The words that both lists could have found: a check finds some problems, a probe others.
Json ComparableWords(const Json& words, bool bothChecked, bool bothProbed) {
  if (!words.is_array()) return words;
  Json kept = Json::array();
  for (const Json& word : words)
    if (!word.is_string() || BothFilled(ProblemFoundBy(word.get<std::string>()), bothChecked, bothProbed))
      kept.push_back(word);
  return kept;
}

Json ChangedFields(const Json& before, const Json& after) {
  const bool bothChecked = Checked(before) && Checked(after);
  const bool bothProbed = Probed(before) && Probed(after);
  Json fields = Json::object();
  for (const auto& [name, old] : before.items()) {
    auto now = after.find(name);
    const RowField* field = FieldNamed(name);
    if (now == after.end() || (field && field->kind == FieldKind::Key)) continue;
    if (field && !BothFilled(field->filledBy, bothChecked, bothProbed)) continue;
    Json was = old, is = *now;
    if (field && field->kind == FieldKind::Words) {
      was = ComparableWords(old, bothChecked, bothProbed);
      is = ComparableWords(*now, bothChecked, bothProbed);
    }
    if (was != is) fields[name] = {{"before", was}, {"after", is}};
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
    const char* key = FieldOfKind(FieldKind::Key)->name;
    const char* nameField = FieldOfKind(FieldKind::Name)->name;
    auto name = row.find(nameField);
    changed.push_back({{key, row[key]},
                       {"view", after.view},
                       {nameField, name != row.end() ? *name : match->second->value(nameField, Json())},
                       {"fields", std::move(fields)}});
  }
  for (const Json& row : before.controls)
    if (!sameView || !newRows.contains(ClsidKey(row))) removed.push_back(WithView(row, before.view));
  return {{"schema", 1}, {"added", std::move(added)}, {"removed", std::move(removed)}, {"changed", std::move(changed)}};
}
