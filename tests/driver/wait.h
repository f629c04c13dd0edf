#pragma once
// Waiting for what another process shows: always for a condition, with a generous bound, while
// this thread's own windows (the stand-in help engine, say) keep receiving their messages.
#include <windows.h>

#include <functional>

constexpr DWORD kGenerousWait = 30000;  // milliseconds

// Pumps this thread's messages until condition() holds or bound milliseconds have passed.
// True when the condition held.
bool WaitFor(const std::function<bool()>& condition, DWORD bound = kGenerousWait);

// Handles this thread's pending messages.
void PumpMessages();
