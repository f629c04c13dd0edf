#pragma once
// Implemented in cli/exit_codes.cpp.
#include <windows.h>

#include <optional>
#include <string>

#include "cli/output.h"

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

// The platform's HRESULT that caused an error, as "0x8002801D"; none when the error has no
// platform call as its cause. The dialog's codes below its named ones are such HRESULTs.
std::optional<std::string> PlatformCode(int code);
std::string PlatformCodeText(HRESULT result);

// The dialog's message for a failed load; for a platform result passed through, its HRESULT too.
std::string LoadErrorText(int code);
