#include "cli/command_help.h"

#include <algorithm>

namespace {

constexpr char kTarget[] =
    R"(TARGET is taken in this order: a braced CLSID such as {00000000-0000-0000-0000-000000000000}
(any class with an InprocServer32 key); else the path of an existing file that holds a type
library (.tlb, .olb, .dll, .ocx, .exe, ...); else the name of a registered control, compared
as the dialog compares names (ASCII letters in either case).
)";

constexpr CommandHelp kCommands[] = {
    {"show", "Show a type library as the dialog shows it", "show TARGET [--reports] [--json]",
     R"(  TARGET     a braced CLSID, a library file or a control's name
  --reports  follow each line by its record's report
  --json     write one JSON document instead of text
)",
     R"(Exit codes: 0 shown; 1 the target was not found or its library failed to load; 2 usage error.
)",
     R"(ctrlscope-cli show C:\Windows\System32\stdole2.tlb
ctrlscope-cli show C:\Windows\System32\stdole2.tlb --reports
ctrlscope-cli show C:\Windows\System32\stdole2.tlb --json > stdole2-tree.json
)"},
    {"idl", "Write a type library as IDL that compiles back into it", "idl TARGET [--output FILE]",
     R"(  TARGET         a braced CLSID, a library file or a control's name
  --output FILE  the file to write the IDL to (UTF-8) instead of standard output
)",
     R"(Exit codes: 0 written; 1 the target was not found, its library failed to load or the file
could not be written; 2 usage error.
)",
     R"(ctrlscope-cli idl C:\Windows\System32\stdole2.tlb
ctrlscope-cli idl C:\Windows\System32\stdole2.tlb --output stdole2.idl
)"},
    {"dump", "Write what a type library declares as one JSON document", "dump TARGET [--output FILE]",
     R"(  TARGET         a braced CLSID, a library file or a control's name
  --output FILE  the file to write the JSON to (UTF-8) instead of standard output
)",
     R"(Exit codes: 0 written; 1 the target was not found, its library failed to load or the file
could not be written; 2 usage error.
)",
     R"(ctrlscope-cli dump C:\Windows\System32\stdole2.tlb --output stdole2.json
)"},
    {"list", "List every registered control, with no cap",
     "list [--check] [--probe [--timeout SECONDS]] [--json | --csv] [--view 32|64]",
     R"(  --check            load each control's library as the dialog would; exit 3 on a problem
  --probe            create each instance in a worker and ask it for IObjectSafety
  --timeout SECONDS  how long --probe waits for each instance (default 10)
  --json             write one JSON document
  --csv              write CSV (RFC 4180) with a header row
  --view 32|64       the registry view to list (this program's own by default)
)",
     R"(Exit codes: 0 listed (with --check: no control has a problem); 1 the catalogue can't be read
or the view doesn't exist; 2 usage error; 3 with --check, some control has a problem.
)",
     R"(ctrlscope-cli list
ctrlscope-cli list --check
ctrlscope-cli list --check --csv > controls.csv
ctrlscope-cli list --json > before.json
ctrlscope-cli list --check --probe --timeout 30 --json > after.json
ctrlscope-cli list --view 32
)"},
    {"probe", "List the interfaces an instance of a control answers to", "probe TARGET [--json] [--timeout SECONDS]",
     R"(  TARGET             a braced CLSID or a control's name
  --json             write one JSON document instead of text
  --timeout SECONDS  how long the instance may take (default 10)
)",
     R"(Exit codes: 0 listed; 1 the target was not found or no instance could be made; 2 usage error.
)",
     R"(ctrlscope-cli probe {0BE35203-8F91-11CE-9DE3-00AA004BB851}
ctrlscope-cli probe {0BE35203-8F91-11CE-9DE3-00AA004BB851} --json --timeout 30
)"},
    {"diff", "The controls added, removed and changed between two lists", "diff BEFORE AFTER [--json]",
     R"(  BEFORE  a file that list --json wrote
  AFTER   another such file
  --json  write one JSON document instead of text
)",
     R"(Exit codes: 0 the lists are equal; 1 they differ; 2 usage error, or a file that can't be read
or is not what list --json writes.
)",
     R"(ctrlscope-cli diff before.json after.json
ctrlscope-cli diff before.json after.json --json
)"},
    {"compat", "Does a new version of a library break programs built against the old one?",
     "compat OLD NEW [--json] [--strict]",
     R"(  OLD       the released library: a TARGET, or a file that dump wrote
  NEW       its new version: a TARGET, or a file that dump wrote
  --json    write one JSON document instead of text
  --strict  count an interface that gains methods as breaking (its implementers)
)",
     R"(Exit codes: 0 the same library (cosmetic differences allowed); 1 its differences are
compatible or extend interfaces; 3 some difference breaks programs built against OLD (extending
ones too with --strict); 2 usage error, or an input that can't be read.
)",
     R"(ctrlscope-cli compat stdole2.json C:\Windows\System32\stdole2.tlb
ctrlscope-cli compat stdole2.json C:\Windows\System32\stdole2.tlb --strict --json
)"},
};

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

// A command that names a library or a class: its options say TARGET.
bool TakesTarget(const CommandHelp& command) {
  return std::string_view(command.options).find("TARGET") != std::string_view::npos;
}

}  // namespace

std::span<const CommandHelp> CommandHelps() { return kCommands; }

const CommandHelp* FindCommandHelp(std::string_view name) {
  auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                            [&](const CommandHelp& command) { return command.name == name; });
  return found != std::end(kCommands) ? found : nullptr;
}

std::string ProgramHelp() {
  std::string text =
      "ctrlscope-cli: the registered ActiveX controls and their type libraries, as text and JSON.\n\n"
      "Usage: ctrlscope-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
      "       ctrlscope-cli COMMAND --help    (the command's options and examples)\n\n"
      "Commands:\n";
  for (const CommandHelp& command : kCommands) {
    std::string name = command.name;
    name.resize(std::max<size_t>(name.size() + 2, 9), ' ');
    text += "  " + name + command.summary + "\n";
  }
  text +=
      "\nOptions:\n"
      "  --help, -h, /?  this help; after a command, that command's\n"
      "  --version       print the version and exit\n\n"
      "Exit codes: 0 success; 1 a failure, said on standard error; 2 a usage error. list --check,\n"
      "diff and compat have codes of their own: see their --help.\n";
  return text;
}

std::string CommandHelpText(const CommandHelp& command) {
  std::string text = std::string("Usage: ctrlscope-cli ") + command.usage + "\n\n" + command.summary + ".\n\n";
  if (text.ends_with("?.\n\n")) text.erase(text.size() - 3, 1);
  text += std::string("Arguments and options:\n") + command.options + "\n";
  if (TakesTarget(command)) text += std::string(kTarget) + "\n";
  text += std::string(command.notes) + "\nExamples:\n" + Indented(command.examples);
  return text;
}
