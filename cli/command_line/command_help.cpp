#include "cli/command_line/command_help.h"

#include <algorithm>

#include "cli/command_line/command_table.h"

namespace {

constexpr char kTarget[] =
    R"(TARGET is taken in this order: a braced CLSID such as {00000000-0000-0000-0000-000000000000}
that is registered as a class; else a braced LIBID of a registered type library, optionally
with its version as {LIBID}#major.minor (hexadecimal); else a ProgID (its CurVer followed);
else the path of an existing file that holds a type library (.tlb, .olb, .dll, .ocx, .exe, ...);
else the name of a registered control, compared as the dialog compares names (ASCII letters in
either case).
)";

// Each line of text indented by two blanks.
std::string Indented(const char* text) {
  std::string indented;
  for (std::string_view rest = text; !rest.empty();) {
    size_t end = rest.find('\n');
    indented += "  " + std::string(rest.substr(0, end)) + "\n";
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return indented;
}

}  // namespace

std::string ProgramHelp() {
  std::string text =
      "ctrlscope-cli: the registered ActiveX controls and their type libraries, as text and JSON.\n\n"
      "Usage: ctrlscope-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
      "       ctrlscope-cli COMMAND --help    (the command's options and examples)\n\n"
      "Commands:\n";
  for (const Command* command : Commands()) {
    if (command->traits & kHidden) continue;
    std::string name = command->help.name;
    name.resize(std::max<size_t>(name.size() + 2, 9), ' ');
    text += "  " + name + command->help.summary + "\n";
  }
  text +=
      "\nOptions:\n"
      "  --help, -h, /?  this help; after a command, that command's\n"
      "  --version       print the version and exit\n\n"
      "Exit codes: 0 success; 1 a failure, said on standard error; 2 a usage error. list --check,\n"
      "diff and compat have codes of their own: see their --help.\n";
  return text;
}

std::string CommandHelpText(const Command& declared) {
  const CommandHelp& command = declared.help;
  std::string text = std::string("Usage: ctrlscope-cli ") + command.usage + "\n\n" + command.summary + ".\n\n";
  if (text.ends_with("?.\n\n")) text.erase(text.size() - 3, 1);
  text += std::string("Arguments and options:\n") + command.options + "\n";
  if (declared.traits & kTakesTarget) text += std::string(kTarget) + "\n";
  text += std::string(command.notes) + "\nExamples:\n" + Indented(command.examples);
  return text;
}
