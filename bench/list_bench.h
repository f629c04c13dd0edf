#pragma once
// Implemented in bench/list_bench.cpp.
#include <string>

// Run in the crowded copy of the prefix: the console program's `list --check`, the whole run
// with its worker, against loading the same controls' libraries back to back in one process;
// prints "list --check: ratio". Returns the process's exit code.
int RunListBench();

// doctor of the script control by its CLSID, both views, against the same process and worker
// starts with no checks; prints "doctor: ratio".
int RunDoctorBench();
// doctor's time alone (the median), to compare the plain prefix's with the crowded one's.
double DoctorSeconds();
// Where the plain prefix's run keeps that time for the crowded run.
std::wstring DoctorPlainFile();
