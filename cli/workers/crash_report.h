#pragma once
// Implemented in cli/workers/crash_report.cpp.
#include <functional>

#include "common/error_codes.h"

// The exit code of a process that the crash report ended (the console program's "failed").
constexpr unsigned kCrashExitCode = 1;

// Turns off the platform's fault dialogs (a crash is a crash, not a box waiting for a click)
// and has an unhandled exception (a stack overflow of the calling thread included) end the
// process with exit code 1 (or SetCrashExitCode's) and one line on standard error that says
// where it happened and, when what was being done is known, what that was.
void ReportCrashesAndExit();

// What the process is doing, for the crash line ("reading C:\x.tlb"); UTF-8, kept by the callee.
void NoteActivity(const char* what);

// Runs read, noted as the activity, on a thread of its own and waits for it. A read that
// recurses without end can take its thread down with no exception left to report (Wine ends a
// thread whose stack is used up while the exception is being raised): then the crash is
// reported from here, as the crash report would, and the process ends.
Outcome ReadGuarded(const char* activity, const std::function<Outcome()>& read);

// The exit code of a crash, for a command whose 1 means something else (compat: "compatible").
void SetCrashExitCode(unsigned code);
