#pragma once
// Implemented in cli/commands/idl_command.cpp.
#include <string>

#include "cli/output/output.h"
#include "typelib/full_library.h"

struct IdlOptions {
  std::wstring target;
  std::wstring output;  // a file to write; empty: standard output
};

// `idl`: the target's library as IDL (UTF-8) on out or into the output file; errors on err.
// The exit code: 0, or 1 when the target is not found, its library fails to load or the file
// can't be written.
int RunIdl(const IdlOptions& options, Output& out, Output& err);

// Writes a command's whole text (UTF-8) to out, or into the output file when one is named.
// EXIT_OK, or 1 with the reason on err.
int WriteCommandOutput(const std::string& text, const std::wstring& output, Output& out, Output& err);

// Reads the library of a TARGET (as show takes it) in full. EXIT_OK, or 1 with the reason on err.
int ReadTargetLibrary(const std::wstring& target, FullLibrary& library, Output& err);
