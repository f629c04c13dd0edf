#pragma once
// Implemented in cli/output/exit_codes.cpp.
#include <windows.h>

#include <optional>
#include <string>

#include "cli/output/output.h"
#include "common/error_codes.h"

// The console program's exit codes.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;  // not found, or the library failed
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SOME_FAILED = 3;  // a check finished, and some controls failed it
// diff's own, as diff tools have them: 0 when the lists are equal, then these.
constexpr int EXIT_DIFFERENT = 1;
constexpr int EXIT_TROUBLE = 2;  // a file can't be read or is not a saved list

// Writes "ctrlscope-cli: message" (UTF-8) as a line on err and returns EXIT_FAILED.
int Fail(Output& err, const std::string& message);

// The platform's HRESULT that caused an error, as "0x8002801D".
std::string PlatformCodeText(HRESULT result);

// The dialog's message for a failed load, followed by the platform's HRESULT where one caused it
// ("Could not load library (0x80029C4A)").
std::string LoadErrorText(const Outcome& outcome);
