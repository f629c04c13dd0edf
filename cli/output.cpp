#include "cli/output.h"

namespace {

constexpr size_t kFlushAt = 64 * 1024;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // NUL is a character device too, so the type alone doesn't tell; GetConsoleMode succeeds only
  // for a console.
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

bool WriteWhole(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    // Pieces of at most 1 MiB also keep a size beyond 32 bits from being cut short in the DWORD.
    DWORD piece = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
    // Success with nothing written counts as failure, or the loop would never end.
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool WriteConsoleWhole(HANDLE handle, const std::wstring& text) {
  const wchar_t* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    DWORD written = 0;
    DWORD piece = size > 8192 ? 8192 : static_cast<DWORD>(size);
    if (!WriteConsoleW(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// How many bytes at the end of text begin a character that the text doesn't finish.
size_t UnfinishedTail(const std::string& text) {
  // Steps back over continuation bytes to the lead byte and compares the length it announces with
  // what is there. A text ending in E2 82 gives back 1 and length 3, so 2 bytes are held; with AC
  // after them, back is 2 and the result 0.
  size_t back = 0;
  while (back < text.size() && back < 4 && (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xC0) == 0x80)
    ++back;
  // Empty text, or continuation bytes alone: there is no lead byte to wait for.
  if (back == text.size()) return 0;
  unsigned char lead = static_cast<unsigned char>(text[text.size() - 1 - back]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? back + 1 : 0;
}

}  // namespace

Output::Output(HANDLE handle) : handle_(handle), console_(IsConsole(handle)) {}

// Nothing can follow to finish a character now, so an unfinished one goes out as it is.
Output::~Output() { Flush(true); }

void Output::Utf8(std::string_view text) {
  pending_.append(text);
  if (pending_.size() >= kFlushAt) Flush(false);
}

void Output::Ansi(std::string_view text) {
  if (IsAscii(text)) Utf8(text);
  else Utf8(AnsiToUtf8(text));
}

void Output::AnsiLine(std::string_view text) {
  Ansi(text);
  Utf8("\r\n");
}

bool Output::Flush() { return Flush(false); }

bool Output::Flush(bool whole) {
  if (!pending_.empty() && !failed_ && handle_ && handle_ != INVALID_HANDLE_VALUE) {
    // A console takes characters: a piece ends where a character does.
    size_t tail = console_ && !whole ? UnfinishedTail(pending_) : 0;
    size_t size = pending_.size() - tail;
    bool ok = console_ ? WriteConsoleWhole(handle_, Utf8ToWide(std::string_view(pending_).substr(0, size)))
                       : WriteWhole(handle_, pending_.data(), size);
    if (!ok) failed_ = true;
    // A held tail moves to the front of pending_, where the next text completes it.
    pending_.erase(0, size);
  }
  if (failed_) pending_.clear();
  return !failed_;
}

Output& StandardOutput() {
  // Made at first use and destroyed at exit. main flushes before that, because the destructor
  // can't report a failure.
  static Output output(GetStdHandle(STD_OUTPUT_HANDLE));
  return output;
}

Output& StandardError() {
  static Output output(GetStdHandle(STD_ERROR_HANDLE));
  return output;
}
