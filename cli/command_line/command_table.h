#pragma once
// Implemented in cli/command_line/command_table.cpp.
//
// The console program's commands. To add one, say `harvest`:
//   1. write cli/commands/harvest_command.cpp (or a folder of files) ending in its declaration:
//        constexpr OptionDeclaration kHarvestOptions[] = {
//            {"TARGET", OptionKind::Argument}, {"--json", OptionKind::Form}, {"--csv", OptionKind::Form},
//            {"--output", OptionKind::File}};
//        int RunHarvestCommand(const GivenArguments& given, Output& out, Output& err);  // given.Wide("TARGET")
//        extern const Command harvestCommand = {{"harvest", summary, usage, options, notes, examples},
//                                               kHarvestOptions, RunHarvestCommand, kTakesTarget};
//      The kinds of the options bring their checks (cli/command_line/command.h); an option that
//      needs another names it in onlyWith, and its usage error in onlyWithWhy.
//   2. add COMMAND(harvest) to CTRLSCOPE_COMMANDS below, where --help should list it.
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
  COMMAND(harvest)                  \
  COMMAND(manifest)                 \
  COMMAND(report)                   \
  COMMAND(worker)

// Every command, in the order of the program's --help.
std::span<const Command* const> Commands();
// Null for a name that is no command.
const Command* FindCommand(std::string_view name);
