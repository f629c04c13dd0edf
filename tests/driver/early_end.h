#pragma once
// Why the program under test ended before its dialog was found. Its start-up registers the
// dialog's class and then calls CoInitialize, and ends with exit code 0 when either fails;
// under Wine, CoInitialize registers and creates the main apartment's window
// (OleMainThreadWndClass) as it enters the apartment, and the dialog's windows come after.
// The account is read from what the test sees: the exit code, the process's windows (a
// WinEvent hook) and Wine's class traces of its first thread where they are kept.
#include <string>

#include "driver/program.h"

std::string AccountOfEarlyEnd(const RunningProgram& program, const char* dialogClass);
