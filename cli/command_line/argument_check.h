#pragma once
// Implemented in cli/command_line/argument_check.cpp.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/command_line/command.h"

// What the arguments ask for, found before the parser reads them, so that each mistake is said
// in the program's own words: a misspelt command or option with the one it most likely meant, an
// option without its value, an argument too many or one missing.
struct ArgumentCheck {
  enum class Outcome { Parse, Help, Usage };
  Outcome outcome = Outcome::Parse;
  const Command* command = nullptr;  // for Help (null: the program's) and Usage
  std::string message = {};              // for Usage
};

// Checks the arguments (the program's name first) against the table's commands and the app's
// options for them. "/?" reads as --help.
ArgumentCheck CheckArguments(const CLI::App& app, std::vector<std::string>& arguments);

// "ctrlscope-cli: message", then where to read more, on standard error; returns the exit code
// of a usage error.
int UsageError(const std::string& message, const Command* command);
