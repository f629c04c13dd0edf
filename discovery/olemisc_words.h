#pragma once
// Implemented in discovery/olemisc_words.cpp.
#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The words a side-by-side manifest's miscStatus attributes take for the OLEMISC bits, one for
// each bit that has one (every bit OLEMISC defines). Proved by the platform reading each word
// back as its bit (tests/discovery/olemisc_words_test.cpp), not copied from a table.
struct OleMiscWord {
  DWORD bit;
  const char* word;
};
std::span<const OleMiscWord> OleMiscWords();

// The status as the manifest's words, comma-separated, in the order of the bits; the bits no
// word names go to *unnamed (0 when every bit has one).
std::string OleMiscText(DWORD status, DWORD* unnamed);

// The bits of a miscStatus attribute's words (spaces around them allowed, in either case);
// none when a word is unknown, which then goes to *unknown.
std::optional<DWORD> ReadOleMiscText(std::string_view text, std::string* unknown);

// The manifest's attribute for a MiscStatus key's aspect: "" (the key's own value) is
// miscStatus, "1" miscStatusContent, "2" miscStatusThumbnail, "4" miscStatusIcon, "8"
// miscStatusDocPrint; null for another aspect.
const char* MiscStatusAttribute(std::wstring_view aspect);
