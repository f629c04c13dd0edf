#pragma once
// Implemented in cli/saved/saved_list.cpp.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// A document that `list --json` wrote, read back.
struct SavedList {
  int view = 0;             // 32 or 64: "view", or else the view of "architecture"
  nlohmann::json controls;  // an array of objects, each with a "clsid" string
};

// The saved list in the file (UTF-8, with or without a byte order mark, or UTF-16 with one).
// Without one, error says why: the file can't be opened, is not JSON, has another schema, or is
// not a list.
std::optional<SavedList> ReadSavedList(const std::wstring& path, std::string& error);

// A CLSID as rows are matched by: its letters in upper case.
std::string ClsidKey(const nlohmann::json& row);
