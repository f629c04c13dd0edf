#pragma once
// Implemented in cli/command_line/command_parser.cpp.
#include <CLI/CLI.hpp>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line/command.h"

// The parser of the program's command line, made from the table of commands
// (cli/command_line/command_table.h): each command's arguments and options as it declares them, and
// the program's own --version. Help is the program's own (cli/command_line/command_help.h).
class CommandParser {
 public:
  CommandParser();
  CommandParser(const CommandParser&) = delete;
  CommandParser& operator=(const CommandParser&) = delete;

  CLI::App& App() { return app_; }
  bool VersionAsked() const { return version_; }
  // The command that the parsed line names; null for none.
  const Command* Chosen() const;
  // The chosen command's values once its checks hold; else nothing, and the usage error.
  std::optional<GivenArguments> Given(const Command& command, std::string& error) const;

 private:
  struct Slot {
    GivenArguments::Value value;
    const Command* command;
    const CLI::Option* option = nullptr;
  };

  CLI::App app_{"", "ctrlscope-cli"};
  bool version_ = false;
  std::deque<Slot> slots_;  // their addresses are the parser's
};
