#pragma once
// Implemented in common/text.cpp.
#include <windows.h>

#include <cstddef>
#include <string>

#include "common/error_codes.h"

class Arena;

// Both conversion helpers return one static buffer that their next call overwrites.
constexpr size_t TEXT_BUFFER_SIZE = 512;

// Narrow (ANSI code page) to UTF-16. Longer texts are cut to 511 characters.
const wchar_t* ToWide(const char* text);

// UTF-16 to the ANSI code page; null gives "<none>". Longer texts are cut to 511 bytes.
const char* ToNarrow(const wchar_t* wide);

// ToNarrow's conversion into buffer[size] (size - 1 bytes of text), cut to whole characters.
void NarrowInto(char* buffer, size_t size, const wchar_t* wide);

// ToNarrow's text as a string of its own, for code that keeps it past the next conversion.
std::string NarrowText(const wchar_t* wide);

// ToNarrow's text, copied into the arena as *out. ERR_NONE, or ERR_NO_MEMORY.
ErrorCode DupNarrow(Arena& arena, const wchar_t* wide, char** out);

// Appends text to the zero-terminated text in buffer[size], cutting it at the buffer's end.
void AppendText(char* buffer, size_t size, const char* text);

// snprintf that reports how much it wrote and never runs past the buffer.
#if defined(__GNUC__)
#define CTRLSCOPE_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define CTRLSCOPE_PRINTF_FORMAT(f, a)
#endif
size_t FormatText(char* buffer, size_t size, const char* format, ...) CTRLSCOPE_PRINTF_FORMAT(3, 4);

// snprintf into a string of the length the text needs.
std::string FormattedText(const char* format, ...) CTRLSCOPE_PRINTF_FORMAT(1, 2);
