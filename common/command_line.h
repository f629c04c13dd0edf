#pragma once
// Implemented in common/command_line.cpp.
#include <string>

// An argument quoted so that the platform's parser (CommandLineToArgvW) gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);
