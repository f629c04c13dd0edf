#pragma once
// Implemented in cli/workers/sweep_progress.cpp.
#include <windows.h>

#include <string>

// A sweep's progress on one line of standard error, rewritten in place ("checked 120 of 656
// controls"), only when standard error is a console; the line is cleared at the end. It is cut to
// the console's width: a line that reached the last column would wrap onto the next row, where
// the next "\r" can't reach it.
class ProgressLine {
 public:
  ProgressLine(std::string verb, size_t total, std::string noun, bool quiet);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(size_t done);

 private:
  // The columns the line may take: all but the last of the console's screen buffer (all there are
  // when the handle doesn't let its width be read).
  size_t Columns() const;
  void Write(const std::wstring& text);

  HANDLE console_ = nullptr;  // none when the line isn't shown
  std::string verb_, noun_;
  size_t total_;
  size_t width_ = 0;
  DWORD lastTick_ = 0;
};
