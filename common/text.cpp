/*
 * Converts text between UTF-16 and the ANSI code page, and appends and formats within fixed
 * buffers, cutting what doesn't fit and keeping the terminating zero. ToWide and ToNarrow each
 * return a static buffer, so a result lasts only until the next call of the same function;
 * NarrowText and DupNarrow give copies that outlast it.
 */
#include "common/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "common/arena.h"
#include "common/fixed_buffer.h"

namespace {

constinit FixedBuffer<wchar_t, TEXT_BUFFER_SIZE> wideBuffer;
constinit FixedBuffer<char, TEXT_BUFFER_SIZE> narrowBuffer;

// Length of the longest prefix of text[0..length) that ends on a character boundary of the
// ANSI code page, so a cut never splits a double-byte character.
size_t CharBoundary(const char* text, size_t length) {
  size_t at = 0;
  while (at < length) {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[at])) ? 2 : 1;
    // A lead byte whose second byte lies past length is left out.
    if (at + step > length) break;
    at += step;
  }
  return at;
}

}  // namespace

const wchar_t* ToWide(const char* text) {
  std::memset(wideBuffer, 0, sizeof wideBuffer);
  if (!text) return wideBuffer;
  size_t length = std::strlen(text);
  if (length > TEXT_BUFFER_SIZE - 1) length = CharBoundary(text, TEXT_BUFFER_SIZE - 1);
  // Each byte gives at most one UTF-16 unit, so the first 511 bytes always fit.
  if (length > 0)
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wideBuffer, TEXT_BUFFER_SIZE - 1);
  return wideBuffer;
}

const char* ToNarrow(const wchar_t* wide) {
  if (!wide) return "<none>";
  NarrowInto(narrowBuffer, sizeof narrowBuffer, wide);
  return narrowBuffer;
}

void NarrowInto(char* buffer, size_t size, const wchar_t* wide) {
  if (size == 0) return;
  std::memset(buffer, 0, size);
  int length = static_cast<int>(std::wcslen(wide));
  if (length == 0) return;
  // One byte is kept for the terminator, which the zeroing supplies. With size 1 room is 0, so the
  // call below only measures and the text stays empty.
  const int room = static_cast<int>(size - 1);
  int written = WideCharToMultiByte(CP_ACP, 0, wide, length, buffer, room, nullptr, nullptr);
  if (written > 0) return;
  // Too long: convert the longest prefix of whole characters that fits.
  int low = 0, high = length;
  while (low < high) {
    // Rounds up so that low = mid makes progress: with low 3 and high 4, rounding down would give
    // 3 for ever. The first low units fit at every step.
    int mid = (low + high + 1) / 2;
    if (WideCharToMultiByte(CP_ACP, 0, wide, mid, nullptr, 0, nullptr, nullptr) <= room) low = mid;
    else high = mid - 1;
  }
  // The cut may fall inside a surrogate pair; its first half goes too.
  if (low > 0 && IS_HIGH_SURROGATE(wide[low - 1])) --low;
  // The attempt that failed may have left part of the text behind.
  std::memset(buffer, 0, size);
  if (low > 0) WideCharToMultiByte(CP_ACP, 0, wide, low, buffer, room, nullptr, nullptr);
}

std::string NarrowText(const wchar_t* wide) {
  if (!wide) return "<none>";
  FixedBuffer<char, TEXT_BUFFER_SIZE> narrow;
  NarrowInto(narrow, sizeof narrow, wide);
  return static_cast<const char*>(narrow);
}

ErrorCode DupNarrow(Arena& arena, const wchar_t* wide, char** out) {
  char* copy = arena.CopyText(ToNarrow(wide));
  // On failure *out is left as it was.
  if (!copy) return ERR_NO_MEMORY;
  *out = copy;
  return ERR_NONE;
}

void AppendText(char* buffer, size_t size, const char* text) {
  if (size == 0) return;
  // A buffer without a terminator counts as full. With size 8 and "abcde" in it, used is 5 and
  // room 2, so appending "fghi" gives "abcdefg".
  size_t used = strnlen(buffer, size - 1);
  size_t room = size - 1 - used;
  size_t length = strnlen(text, room);
  std::memcpy(buffer + used, text, length);
  buffer[used + length] = '\0';
}

size_t FormatText(char* buffer, size_t size, const char* format, ...) {
  if (size == 0) return 0;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length the whole text needs; the caller gets what was stored: 12 wanted
  // with size 8 gives 7.
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

std::string FormattedText(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs a copy of its own.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The extra byte is the string's own terminator, overwritten with the same zero.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}
