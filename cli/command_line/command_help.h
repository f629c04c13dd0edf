#pragma once
// Implemented in cli/command_help.cpp.
#include <span>
#include <string>
#include <string_view>

// What the console program says of each command: one row each, from which `--help` and
// `COMMAND --help` are written and the suggestions for a misspelt command are drawn.
struct CommandHelp {
  const char* name;
  const char* summary;   // one line, in the program's --help
  const char* usage;     // the command line, after "ctrlscope-cli "
  const char* options;   // the arguments and options, one a line, each with what it does
  const char* notes;     // what else the command's --help says (TARGET, exit codes), or ""
  const char* examples;  // command lines, one a line, that work on any Windows
};

std::span<const CommandHelp> CommandHelps();
// Null for a name that is no command.
const CommandHelp* FindCommandHelp(std::string_view name);

// The program's --help: the commands and the options that come before one.
std::string ProgramHelp();
// A command's --help: its usage, options, notes and examples.
std::string CommandHelpText(const CommandHelp& command);
