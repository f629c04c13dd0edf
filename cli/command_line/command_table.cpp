#include "cli/command_line/command_table.h"

#include <algorithm>

#define CTRLSCOPE_DECLARE_COMMAND(name) extern const Command name##Command;
CTRLSCOPE_COMMANDS(CTRLSCOPE_DECLARE_COMMAND)
#undef CTRLSCOPE_DECLARE_COMMAND

namespace {

#define CTRLSCOPE_COMMAND_ENTRY(name) &name##Command,
constexpr const Command* kCommands[] = {CTRLSCOPE_COMMANDS(CTRLSCOPE_COMMAND_ENTRY)};
#undef CTRLSCOPE_COMMAND_ENTRY

}  // namespace

std::span<const Command* const> Commands() { return kCommands; }

const Command* FindCommand(std::string_view name) {
  auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                            [&](const Command* command) { return command->help.name == name; });
  return found != std::end(kCommands) ? *found : nullptr;
}
