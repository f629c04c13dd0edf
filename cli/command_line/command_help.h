#pragma once
// Implemented in cli/command_line/command_help.cpp.
#include <string>
#include <string_view>

// What the console program says of a command, in its declaration (cli/command_line/command.h): from
// these `--help` and `COMMAND --help` are written.
struct CommandHelp {
  const char* name;
  const char* summary;   // one line, in the program's --help
  const char* usage;     // the command line, after "ctrlscope-cli "
  const char* options;   // the arguments and options, one a line, each with what it does
  const char* notes;     // what else the command's --help says (TARGET, exit codes), or ""
  const char* examples;  // command lines, one a line, that work on any Windows
};

// The program's --help: the commands and the options that come before one.
std::string ProgramHelp();
struct Command;
// A command's --help: its usage, options, notes and examples.
std::string CommandHelpText(const Command& command);
