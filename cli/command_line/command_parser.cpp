#include "cli/command_line/command_parser.h"

#include "cli/command_line/command_table.h"
#include "cli/command_line/option_checks.h"

namespace {

// An option or argument of the kind on the command's parser, its value kept in the slot's.
CLI::Option* Declare(CLI::App& command, const OptionDeclaration& option, GivenArguments::Value& value) {
  switch (option.kind) {
    case OptionKind::Argument: return command.add_option(option.name, value.text)->required();
    case OptionKind::Rest: return command.add_option(option.name, value.rest)->expected(-1);
    case OptionKind::Arguments: return command.add_option(option.name, value.rest)->required()->expected(1, -1);
    case OptionKind::Flag:
    case OptionKind::Form: return command.add_flag(option.name, value.flag);
    case OptionKind::Hidden: return command.add_flag(option.name, value.flag)->group("");
    case OptionKind::Hosts: value.text = "both"; [[fallthrough]];
    default: return command.add_option(option.name, value.text, WhatItTakes(option.kind));
  }
}

}  // namespace

CommandParser::CommandParser() {
  app_.set_help_flag();
  app_.add_flag("--version", version_);
  app_.require_subcommand(0, 1);
  for (const Command* command : Commands()) {
    CLI::App* parser = command->traits & kHidden ? app_.add_subcommand(command->help.name, "")->group("")
                                                 : app_.add_subcommand(command->help.name);
    for (const OptionDeclaration& option : command->options) {
      Slot& slot = slots_.emplace_back(Slot{{&option}, command});
      slot.option = Declare(*parser, option, slot.value);
    }
  }
}

const Command* CommandParser::Chosen() const {
  for (const Command* command : Commands())
    if (*app_.get_subcommand(command->help.name)) return command;
  return nullptr;
}

std::optional<GivenArguments> CommandParser::Given(const Command& command, std::string& error) const {
  std::vector<GivenArguments::Value> values;
  for (const Slot& slot : slots_) {
    if (slot.command != &command) continue;
    values.push_back(slot.value);
    values.back().given = slot.option->count() > 0;
  }
  if (std::optional<std::string> found = FirstUsageError(values)) {
    error = *found;
    return std::nullopt;
  }
  return GivenArguments(std::move(values));
}
