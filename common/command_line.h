#pragma once
// Implemented in common/command_line.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include "common/scoped.h"

// An argument quoted so that the platform's parser (CommandLineToArgvW) gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// Starts exe with the arguments, quoted; its standard output and standard error go to the given
// handles (inheritable), which are all that it inherits. Without a console of its own unless
// flags ask for one (the default, CREATE_NO_WINDOW, gives a console program a hidden one; a
// program that needs none is better off with DETACHED_PROCESS, which starts no console host
// that could outlive it holding the handles). The process, or null when it can't be started.
KernelHandle StartProcess(const std::wstring& exe, const std::vector<std::wstring>& arguments, HANDLE output,
                          HANDLE errors, DWORD flags = CREATE_NO_WINDOW);
