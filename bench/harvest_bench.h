#pragma once
// Implemented in bench/harvest_bench.cpp.

// harvest of the demo gallery's server against its floor: the program's start and one worker's
// start (as the doctor figure counts them), the same LoadLibrary and DllRegisterServer under the
// same redirection and the same keys read back, in a process of its own, with nothing formatted.
// Prints the times; returns the ratio.
double HarvestRatio();

// The floor's worker: "ctrlscope_bench --harvest-floor PATH" runs PATH's registration redirected
// and reads its keys back, without the program's own checks (the other view's keys watched).
int RunHarvestFloor(const char* path);
