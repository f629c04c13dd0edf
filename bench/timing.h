#pragma once
// Header only. Timing for the benchmark: every figure is the median of a few runs.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

constexpr int kRuns = 5;

inline double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The median of kRuns timings of work, in seconds; prepare runs untimed before each.
inline double Median(const std::function<void()>& work, const std::function<void()>& prepare = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    prepare();
    double start = Now();
    work();
    times.push_back(Now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
