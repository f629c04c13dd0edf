#include "cli/workers/sweep_progress.h"

#include <algorithm>

#include "common/utf8.h"

ProgressLine::ProgressLine(std::string verb, size_t total, std::string noun, bool quiet)
    : verb_(std::move(verb)), noun_(std::move(noun)), total_(total) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!quiet && total > 0 && GetFileType(err) == FILE_TYPE_CHAR && GetConsoleMode(err, &mode)) console_ = err;
}

ProgressLine::~ProgressLine() {
  if (console_ && width_ > 0) Write(L"\r" + std::wstring(std::min(width_, Columns()), L' ') + L"\r");
}

void ProgressLine::Update(size_t done) {
  if (!console_) return;
  // A console is slow to write to: a few times a second is enough, and the last one always.
  DWORD now = GetTickCount();
  if (done < total_ && width_ > 0 && now - lastTick_ < 100) return;
  lastTick_ = now;
  std::wstring text =
      Utf8ToWide(verb_ + " " + std::to_string(done) + " of " + std::to_string(total_) + " " + noun_);
  const size_t columns = Columns();
  text.resize(std::min(text.size(), columns));
  size_t shown = text.size();
  text.resize(std::min(std::max(shown, width_), columns), L' ');
  width_ = std::max(width_, shown);
  Write(L"\r" + text);
}

size_t ProgressLine::Columns() const {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!GetConsoleScreenBufferInfo(console_, &info)) return SIZE_MAX;  // a handle it can't be read from: uncut
  return static_cast<size_t>(std::max<SHORT>(info.dwSize.X, 1)) - 1;
}

void ProgressLine::Write(const std::wstring& text) {
  DWORD written = 0;
  WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
