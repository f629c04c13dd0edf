#pragma once
// Implemented in cli/command_line/command_table.cpp.
//
// The console program's commands. To add one:
//   1. write cli/commands/NAME_command.cpp (or a folder of files) that ends with its declaration,
//        extern const Command NAMECommand = {{"NAME", summary, usage, options, notes, examples},
//                                            kNAMEOptions, RunNAMECommand, kTakesTarget};
//      its options an array of OptionDeclaration ({"--json", OptionKind::Flag}, ...; the kinds
//      say which shared checks hold), and RunNAMECommand reading them from GivenArguments;
//   2. add COMMAND(NAME) to CTRLSCOPE_COMMANDS below, where --help should list it.
// The parser, the help, the usage errors and the suggestions read this table alone.
#include <span>
#include <string_view>

#include "cli/command_line/command.h"

#define CTRLSCOPE_COMMANDS(COMMAND) \
  COMMAND(show)                     \
  COMMAND(idl)                      \
  COMMAND(dump)                     \
  COMMAND(list)                     \
  COMMAND(libs)                     \
  COMMAND(find)                     \
  COMMAND(probe)                    \
  COMMAND(doctor)                   \
  COMMAND(diff)                     \
  COMMAND(compat)                   \
  COMMAND(worker)

// Every command, in the order of the program's --help.
std::span<const Command* const> Commands();
// Null for a name that is no command.
const Command* FindCommand(std::string_view name);
