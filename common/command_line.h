#pragma once
// Implemented in common/command_line.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include "common/scoped.h"

// An argument quoted so that the platform's parser (CommandLineToArgvW) gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// Starts exe with the arguments, quoted, and no window; its standard output and standard error
// go to the given handles, which it inherits. The process, or null when it can't be started.
KernelHandle StartProcess(const std::wstring& exe, const std::vector<std::wstring>& arguments, HANDLE output,
                          HANDLE errors);
