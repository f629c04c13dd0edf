#include "cli/command_line/argument_check.h"

#include "cli/command_line/command_table.h"

#include "cli/output/exit_codes.h"
#include "cli/command_line/suggestion.h"

namespace {

using Verdict = ArgumentCheck::Outcome;

bool IsHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

bool IsOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// " Did you mean X?" for the nearest of the names, else "" .
std::string Suggestion(const std::string& word, const std::vector<std::string>& names) {
  std::string nearest = NearestWord(word, names);
  return nearest.empty() ? "" : "; did you mean " + Quoted(nearest) + "?";
}

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

ArgumentCheck Usage(std::string message, const Command* command) {
  return {Verdict::Usage, command, std::move(message)};
}

// The options of a command, and its arguments in order.
struct CommandOptions {
  std::vector<const CLI::Option*> named;
  std::vector<const CLI::Option*> positional;
  std::vector<std::string> names;  // "--json", ...
};

CommandOptions OptionsOf(const CLI::App& command) {
  CommandOptions options;
  for (const CLI::Option* option : command.get_options()) {
    if (!option->nonpositional()) {
      options.positional.push_back(option);
      continue;
    }
    options.named.push_back(option);
    if (option->get_group().empty()) continue;  // an option for the program's own tools: never suggested
    for (const std::string& name : option->get_lnames()) options.names.push_back("--" + name);
  }
  return options;
}

const CLI::Option* Named(const CommandOptions& options, const std::string& name) {
  for (const CLI::Option* option : options.named)
    for (const std::string& lname : option->get_lnames())
      if ("--" + lname == name) return option;
  return nullptr;
}

ArgumentCheck CheckCommand(const CLI::App& app, const Command* command, const std::vector<std::string>& arguments,
                           size_t first) {
  const CommandHelp* help = &command->help;
  const std::string name = help->name;
  const CommandOptions options = OptionsOf(app);
  size_t given = 0;
  bool positionalOnly = false;
  for (size_t i = first; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!positionalOnly && argument == "--") {
      positionalOnly = true;
      continue;
    }
    if (!positionalOnly && IsHelp(argument)) return {Verdict::Help, command};
    if (!positionalOnly && IsOption(argument)) {
      const size_t equals = argument.find('=');
      const std::string option = argument.substr(0, equals);
      const CLI::Option* found = Named(options, option);
      if (!found) {
        std::string suggestion = Suggestion(option, options.names);
        return Usage(name + " has no option " + Quoted(option) +
                         (suggestion.empty() ? "; its options are " + Joined(options.names) : suggestion),
                     command);
      }
      if (found->get_expected_min() == 0) {
        if (equals != std::string::npos) return Usage(option + " takes no value", command);
      } else if (equals + 1 == argument.size()) {
        return Usage(option + " takes " + found->get_description() + ", not \"\"", command);
      } else if (equals == std::string::npos) {
        if (i + 1 == arguments.size()) return Usage(option + " takes " + found->get_description(), command);
        ++i;
      }
      continue;
    }
    // The last argument may take many (manifest FILE...).
    const bool lastTakesMany = !options.positional.empty() && options.positional.back()->get_items_expected_max() > 1;
    if (given >= options.positional.size() && !lastTakesMany)
      return Usage(Quoted(argument) + " is one argument too many: ctrlscope-cli " + help->usage, command);
    ++given;
  }
  if (given < options.positional.size() && options.positional[given]->get_required())
    return Usage(name + " needs " + options.positional[given]->get_name() + ": ctrlscope-cli " + help->usage, command);
  return {};
}

}  // namespace

ArgumentCheck CheckArguments(const CLI::App& app, std::vector<std::string>& arguments) {
  for (std::string& argument : arguments)
    if (argument == "/?") argument = "--help";
  std::vector<std::string> commands;
  for (const Command* command : Commands())
    if (!(command->traits & kHidden)) commands.push_back(command->help.name);
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (IsHelp(argument)) return {Verdict::Help};
    if (argument == "--version") continue;
    if (IsOption(argument))
      return Usage("unknown option " + Quoted(argument) + Suggestion(argument, {"--help", "--version"}) +
                       "\r\nA command's options come after it: ctrlscope-cli COMMAND --help",
                   nullptr);
    const Command* command = FindCommand(argument);
    // The workers' command is the program's own, and takes what it is given.
    if (command && command->traits & kHidden) return {};
    if (!command) {
      std::string suggestion = Suggestion(argument, commands);
      return Usage("unknown command " + Quoted(argument) +
                       (suggestion.empty() ? "; the commands are " + Joined(commands) : suggestion),
                   nullptr);
    }
    return CheckCommand(*app.get_subcommand(command->help.name), command, arguments, i + 1);
  }
  return {};
}

int UsageError(const std::string& message, const Command* command) {
  Fail(StandardError(), message + "\r\nRun ctrlscope-cli " + (command ? command->help.name + std::string(" ") : "") +
                            "--help for " + (command ? "its options and examples." : "the commands."));
  return EXIT_USAGE;
}
