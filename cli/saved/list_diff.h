#pragma once
// Implemented in cli/saved/list_diff.cpp.
#include <nlohmann/json.hpp>

#include "cli/saved/saved_list.h"

// What changed from one saved list to the other, as `diff --json` writes it:
// {"schema": 1, "added": [...], "removed": [...], "changed": [{"clsid", "view", "name",
// "fields": {field: {"before", "after"}}}]}, added and removed rows as their list holds them
// with their "view" besides. Rows are matched by CLSID, in either case, and view: rows of two
// views are different controls. Added and changed rows come in the order of the list after,
// removed ones in the order of the list before, changed fields by name.
//
// Some differences are no change: a field that one row lacks; the fields that only a check
// fills (status, code, message, types) unless both rows were checked (their status is not
// "unchecked"); a field that only a probe fills (objectSafety), null without one, where either
// row has null.
nlohmann::json DiffLists(const SavedList& before, const SavedList& after);
