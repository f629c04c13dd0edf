#pragma once
// Implemented in cli/command_line/suggestion.cpp.
#include <span>
#include <string>
#include <string_view>

// The candidate that a misspelt word most likely meant: the nearest by edits (a letter added,
// left out, changed, or two swapped; case ignored), when it is near enough to be a slip; ""
// when none is.
std::string NearestWord(std::string_view word, std::span<const std::string> candidates);
