#pragma once
// What a console command declares of itself: its help row, its arguments and options with what
// they take, and what runs it. cli/command_line/command_table.h lists the commands.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/command_line/command_help.h"
#include "cli/output/output.h"

// What an argument or an option takes, and so how it is read and checked. The checks that
// several commands share are written once (cli/command_line/option_checks.cpp), in this order
// whatever the order of a command's options: two forms of the output at once, doctor's hosts,
// the timeout, the view, the jobs, the output's file.
enum class OptionKind {
  Argument,  // a required argument: TARGET, BEFORE, ...
  Arguments, // one required argument or more, each checked as an argument: report's and manifest's FILE...
  Rest,      // every argument that follows, as given (the workers')
  Flag,      // --json, --check, ...
  Form,      // a form of the output (--json, --csv): a flag, of which a command takes one at most
  View,      // --view 32|64
  Hosts,     // --view 32|64|both, both when not given
  Seconds,   // --timeout: positive and finite
  Jobs,      // --jobs: 1 to 64
  File,      // --output: a file name, not empty
  Text,      // any other value, not empty: --title, --name, --server-path, ...
  Hidden,    // a flag for the program's own tools: in no help and no suggestion
};

struct OptionDeclaration {
  const char* name;  // "--json", or an argument's "TARGET"
  OptionKind kind;
  // The options of which one must be given with this one ("--check", "--check --probe"), or
  // null; and the usage error when none is.
  const char* onlyWith = nullptr;
  const char* onlyWithWhy = nullptr;
};

// The arguments and options of a command line that its checks have let through.
class GivenArguments {
 public:
  struct Value {
    const OptionDeclaration* declaration;
    bool given = false;
    bool flag = false;
    std::string text = {};
    std::vector<std::string> rest = {};
  };
  explicit GivenArguments(std::vector<Value> values) : values_(std::move(values)) {}

  bool Has(const char* name) const;      // given on the command line
  bool Flag(const char* name) const;     // a flag, form or hidden flag
  std::string Text(const char* name) const;  // as given (UTF-8); Hosts: "32", "64" or "both"
  std::wstring Wide(const char* name) const;
  std::optional<int> View(const char* name) const;             // empty when not given
  std::optional<unsigned> Jobs(const char* name) const;        // empty when not given
  double Seconds(const char* name, double otherwise) const;    // otherwise when not given
  const std::vector<std::string>& Rest(const char* name) const;  // Rest and Arguments

 private:
  const Value& Find(const char* name) const;
  std::vector<Value> values_;
};

// Traits that a command has or not, as the help and the parser treat it.
enum CommandTraits : unsigned {
  kNoTraits = 0,
  kTakesTarget = 1,  // its help explains TARGET
  kHidden = 2,       // the program's own (the workers): in no help and no suggestion, its
                     // arguments passed on unchecked
};

struct Command {
  CommandHelp help;  // its name, summary, usage, options, notes and examples
  std::span<const OptionDeclaration> options;  // in the order that "its options are" names them
  int (*run)(const GivenArguments& given, Output& out, Output& err);
  unsigned traits = kNoTraits;
};
