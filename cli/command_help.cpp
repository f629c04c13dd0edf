#include "cli/command_help.h"

#include <algorithm>

namespace {

constexpr char kTarget[] =
    R"(TARGET is taken in this order: a braced CLSID such as {00000000-0000-0000-0000-000000000000}
that is registered as a class; else a braced LIBID of a registered type library, optionally
with its version as {LIBID}#major.minor (hexadecimal); else a ProgID (its CurVer followed);
else the path of an existing file that holds a type library (.tlb, .olb, .dll, .ocx, .exe, ...);
else the name of a registered control, compared as the dialog compares names (ASCII letters in
either case).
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
ctrlscope-cli show {00020430-0000-0000-C000-000000000046}#2.0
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
     "list [--check] [--probe [--timeout SECONDS]] [--json | --csv] [--view 32|64] [--jobs N] [--quiet]",
     R"(  --check            load each control's library as the dialog would; exit 3 on a problem
  --probe            create each instance in a worker and ask it for IObjectSafety
  --timeout SECONDS  how long --probe waits for each instance (default 10)
  --json             write one JSON document
  --csv              write CSV (RFC 4180) with a header row
  --view 32|64       the registry view to list (this program's own by default)
  --jobs N           sweeps of --check and --probe at once (default: the processors, at most 8)
  --quiet            write no progress to the console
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
    {"libs", "List every type library registered on the machine",
     "libs [--check [--jobs N] [--quiet]] [--json | --csv] [--view 32|64]",
     R"(  --check       load each library in a worker; exit 3 when one fails or its file is missing
  --json        write one JSON document
  --csv         write CSV (RFC 4180) with a header row
  --view 32|64  whose registered path to use (this program's own by default)
  --jobs N      sweeps of --check at once (default: the processors, at most 8)
  --quiet       write no progress to the console
)",
     R"(Exit codes: 0 listed (with --check: every library loads); 2 usage error; 3 with --check, a
library doesn't load or a registered file doesn't exist.
)",
     R"(ctrlscope-cli libs
ctrlscope-cli libs --check
ctrlscope-cli libs --json > libraries.json
)"},
    {"find", "Which registered libraries declare a type, member or constant of a name or GUID",
     "find PATTERN [--json] [--view 32|64] [--jobs N] [--quiet]",
     R"(  PATTERN       a name (* and ? as wildcards, any case) or a braced GUID
  --json        write one JSON document instead of text
  --view 32|64  the registry view to search (this program's own by default)
  --jobs N      sweeps at once (default: the processors, at most 8)
  --quiet       write no progress to the console
)",
     R"(Exit codes: 0 something matches (even when some libraries couldn't be read); 1 nothing
matches; 2 usage error.
)",
     R"(ctrlscope-cli find StdFont
ctrlscope-cli find *Color*
ctrlscope-cli find {00020400-0000-0000-C000-000000000046} --json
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
    {"doctor", "Why 32-bit and 64-bit hosts can or can't create a control, step by step",
     "doctor TARGET [--view 32|64|both] [--create [--timeout SECONDS]] [--json]",
     R"(  TARGET             a braced CLSID, a ProgID, a server file, a manifest file, a program
                     with a manifest (its registration-free classes proved) or a control's name
  --view 32|64|both  the hosts to explain (both by default)
  --create           create an instance in a worker (runs the control's code)
  --timeout SECONDS  how long --create waits for the instance (default 10)
  --json             write one JSON document instead of text
)",
     R"(Exit codes: 0 no step failed in any view asked for (warnings allowed); 1 TARGET names no
class and no server; 2 usage error; 3 some view fails.
)",
     R"(ctrlscope-cli doctor {0BE35203-8F91-11CE-9DE3-00AA004BB851}
ctrlscope-cli doctor {0BE35203-8F91-11CE-9DE3-00AA004BB851} --view 64 --json
)"},
    {"harvest", "What a server's DllRegisterServer writes, read from the file without registering it",
     "harvest FILE [--reg | --wix | --json] [--output FILE] [--server-path PATH] [--per-user] [--all] [--timeout SECONDS]",
     R"(  FILE               a DLL or OCX that registers itself (runs its DllRegisterServer, as regsvr32
                     does, with every registry write redirected into a scratch key)
  --reg              write a .reg file (UTF-16, as regedit writes it; needs --output)
  --wix              write a WiX v4 fragment
  --json             write one JSON document instead of text
  --output FILE      the file to write to instead of standard output
  --server-path PATH with --reg or --wix: the path the installed file will have
  --per-user         with --reg or --wix: the classes under HKEY_CURRENT_USER\Software\Classes
  --all              with --reg or --wix: the keys outside the class registration too
  --timeout SECONDS  how long DllRegisterServer may take (default 30)
)",
     R"(Exit codes: 0 the server registered itself (a warning for S_FALSE or nothing written); 1 the
file can't be harvested, doesn't load, or its registration failed, crashed or stalled; 2 usage
error.
)",
     R"(ctrlscope-cli harvest C:\Windows\System32\scrrun.dll
ctrlscope-cli harvest C:\Windows\System32\scrrun.dll --reg --output scrrun.reg
ctrlscope-cli harvest C:\Windows\System32\scrrun.dll --wix --output scrrun.wxs
)"},
    {"manifest", "A registration-free manifest for in-process servers, made from the files alone",
     "manifest FILE... [--name NAME] [--version A.B.C.D] [--output FILE] [--verify] [--timeout SECONDS]",
     R"(  FILE               one or more DLLs or OCXs of one folder and one architecture (each one's
                     DllRegisterServer runs as harvest runs it, redirected into a scratch key;
                     a server that doesn't register itself gives its type library's classes)
  --name NAME        the assembly's name (default: the first file's base name and .sxs)
  --version A.B.C.D  the assembly's version (default: the first file's version, else 1.0.0.0)
  --output FILE      the file to write the manifest to instead of standard output; the
                     dependency for the application's manifest goes beside it as NAME.dependency.xml
  --verify           prove the manifest on a copy in a new temporary folder: each class created
                     under it must be served by the copy's file
  --timeout SECONDS  how long each server's registration and each creation may take (default 30)
)",
     R"(Without --output the dependency for the application's manifest goes to standard error.
Exit codes: 0 written (with --verify: every class served from the copy); 1 a file can't be read
or harvested, or two classes claim one ProgID, or two files one class; 2 usage error (files of
two folders or architectures, a name the loader can't find); 3 --verify found a class that the
copy's file doesn't serve.
)",
     R"(ctrlscope-cli manifest C:\Windows\System32\scrrun.dll --output scrrun.sxs.manifest
ctrlscope-cli manifest C:\Windows\System32\scrrun.dll --name Example.Scripting --version 1.0.0.0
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
  // "a\nb\n" becomes "  a\n  b\n": after the second line the rest is empty and the loop ends, so
  // the last line end makes no extra blank line. A last line without one is given one, and an
  // empty text stays empty.
  std::string indented;
  for (std::string_view rest = text; !rest.empty();) {
    size_t end = rest.find('\n');
    indented += "  " + std::string(rest.substr(0, end)) + "\n";
    // The test for npos is what ends the loop on a last line without a line end: npos + 1 wraps to
    // 0, and substr(0) would return the same rest for ever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return indented;
}

// A command that names a library or a class: its options say TARGET.
bool TakesTarget(const CommandHelp& command) {
  // Looks for the capitals anywhere in the text, not just at the start of a line. This is how
  // compat qualifies, whose OLD and NEW are each described as "a TARGET", while diff, which takes
  // only files, doesn't.
  return std::string_view(command.options).find("TARGET") != std::string_view::npos;
}

}  // namespace

// The span covers the constant table itself, so it and pointers to its rows stay valid for the
// whole run and nobody frees them.
std::span<const CommandHelp> CommandHelps() { return kCommands; }

// The name must match in full and in case: "show" is found, "Show" and "sho" give null. The
// comparison is of characters, not of pointers, because one side is a string_view.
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
    // Pads the name so that the summaries line up: "show" and "compat" both become 9 characters
    // wide. Names of up to seven letters fit that column; a longer one still gets two blanks but
    // pushes its own summary to the right, so a name of ten letters takes 12.
    name.resize(std::max<size_t>(name.size() + 2, 9), ' ');
    text += "  " + name + command.summary + "\n";
  }
  // Written by hand, not drawn from the table: a command whose exit codes depart from the common
  // ones has to be named here too.
  text +=
      "\nOptions:\n"
      "  --help, -h, /?  this help; after a command, that command's\n"
      "  --version       print the version and exit\n\n"
      "Exit codes: 0 success; 1 a failure, said on standard error; 2 a usage error. list --check,\n"
      "diff and compat have codes of their own: see their --help.\n";
  return text;
}

// The order is usage, summary, options, TARGET where it applies, notes and examples, with a blank
// line between sections. The command is taken by reference and its texts are copied into the
// result.
std::string CommandHelpText(const CommandHelp& command) {
  std::string text = std::string("Usage: ctrlscope-cli ") + command.usage + "\n\n" + command.summary + ".\n\n";
  // A summary that is a question already has its mark, as compat's does: "old one?.\n\n" becomes
  // "old one?\n\n". The ending tested is four characters long, so the full stop is at size - 3.
  if (text.ends_with("?.\n\n")) text.erase(text.size() - 3, 1);
  text += std::string("Arguments and options:\n") + command.options + "\n";
  if (TakesTarget(command)) text += std::string(kTarget) + "\n";
  // Notes may be empty, and then only the line end before the examples' heading remains of this
  // part.
  text += std::string(command.notes) + "\nExamples:\n" + Indented(command.examples);
  return text;
}
