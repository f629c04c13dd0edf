#pragma once
// Implemented in cli/worker_sweep.cpp.
#include <windows.h>

#include <functional>
#include <string>

#include "cli/worker.h"

// Hands items 0 .. count-1 to workers running `worker COMMAND LISTFILE` (the list file holds
// lineOf(i) for each, one a line; exe is this program, or the other architecture's companion
// when empty is not given). A worker writes "start N" before it begins the N-th item of its list
// and one answer line when it is done with it, which goes to answered(i, line). An item that
// crashed or stalled its worker goes to failed(i, event, what it said), and a new worker goes
// on after it, so that every item ends in one of the two. A worker that can't be started fails
// every item left.
void RunSweep(const std::wstring& exe, const wchar_t* command, size_t count,
              const std::function<std::string(size_t)>& lineOf, DWORD stallMs,
              const std::function<void(size_t, const std::string&)>& answered,
              const std::function<void(size_t, Worker::Event, const std::string&)>& failed);

// The full path of this program.
std::wstring ThisProgram();
