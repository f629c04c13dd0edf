#pragma once
// Implemented in cli/crash_report.cpp.

// Turns off the platform's fault dialogs (a crash is a crash, not a box waiting for a click)
// and has an unhandled exception end the process with exit code 1 (or SetCrashExitCode's) and
// one line on standard error that says where it happened and, when what was being done is
// known, what that was.
void ReportCrashesAndExit();

// What the process is doing, for the crash line ("reading C:\x.tlb"); UTF-8, kept by the callee.
void NoteActivity(const char* what);

// The exit code of a crash, for a command whose 1 means something else (compat: "compatible").
void SetCrashExitCode(unsigned code);
