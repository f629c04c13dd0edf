#pragma once
// Implemented in typelib/name_search.cpp.
#include <windows.h>

#include <string>
#include <vector>

// What a search looks for: names matched case-insensitively, '*' any run of characters and '?'
// one (without either the whole name must match), or, for a braced GUID, the types that have it.
struct NamePattern {
  std::wstring text;
  bool byGuid = false;
  GUID guid{};
};
NamePattern MakeNamePattern(const std::wstring& text);
bool NameMatches(const NamePattern& pattern, const wchar_t* name);

// One thing of a library that matches: a type, or a member of one (a function, a variable or
// constant, or a function's parameter). Texts are UTF-8.
struct NameMatch {
  std::string type;
  std::string member;     // empty for the type itself
  std::string parameter;  // empty unless a parameter matched
};

// The library's identity, as a match line names it.
struct SearchedLibrary {
  std::string name;
  WORD major = 0, minor = 0;
  std::vector<NameMatch> matches;
};

// Loads the file's library without registering it and reads the names of its types and their
// members in index order. The platform's failure, or S_OK.
HRESULT SearchLibraryFile(const std::wstring& path, const NamePattern& pattern, SearchedLibrary& found);
