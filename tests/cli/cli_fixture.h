#pragma once
// What the console program's tests share: the program beside them, run as a script runs it.
#include <windows.h>

#include <string>
#include <vector>

#include "support/console_run.h"

// Runs ctrlscope-cli with the arguments.
ConsoleRun Cli(const std::vector<std::wstring>& arguments, DWORD boundMs = 120000);

// A file of the fixtures folder beside the tests.
std::wstring Fixture(const wchar_t* file);

// The registry string form of an identifier, braced.
std::wstring Braced(const GUID& guid);
