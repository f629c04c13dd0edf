#pragma once
// Implemented in cli/command_line/option_checks.cpp.
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line/command.h"

// What an option of the kind takes, as a usage error says it ("32 or 64"); null for a flag or
// an argument.
const char* WhatItTakes(OptionKind kind);

// A value as given, read as the kind reads it; false (and nothing set) when it isn't one.
bool ReadSeconds(const std::string& text, double& seconds);  // positive and finite
bool ReadView(const std::string& text, int& view);           // "32" or "64" alone
bool ReadJobs(const std::string& text, unsigned& jobs);      // 1 to 64, in decimal digits alone

// The first usage error of a command's values, in the order of the kinds' checks
// (cli/command_line/command.h), or nothing when they all hold.
std::optional<std::string> FirstUsageError(const std::vector<GivenArguments::Value>& values);
