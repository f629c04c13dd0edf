#pragma once
// Implemented in common/utf8.cpp.
// Conversions between UTF-16, UTF-8 and the ANSI code page, of any length.
#include <string>
#include <string_view>

bool IsAscii(std::string_view text);

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);
// Text in the ANSI code page, as UTF-8 and as UTF-16.
std::string AnsiToUtf8(std::string_view text);
std::wstring AnsiToWide(std::string_view text);
