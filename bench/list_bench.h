#pragma once
// Implemented in bench/list_bench.cpp.

// Run in the crowded copy of the prefix: the console program's `list --check`, the whole run
// with its worker, against loading the same controls' libraries back to back in one process;
// prints "list --check: ratio". Returns the process's exit code.
int RunListBench();
