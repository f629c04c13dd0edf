#pragma once
// Implemented in discovery/server_file.cpp.
#include <windows.h>

#include <optional>
#include <string>

#include "discovery/server_path.h"

// The path of a class's in-process server in two forms, both in static buffers that the next
// call overwrites. wide is the path as the registry holds it, REG_EXPAND_SZ expanded: the form
// that opens the file. A value of 260 characters or more, or one whose expansion is as long,
// gives the empty text (a cut path would name another file). narrow is its conversion into the
// ANSI code page, "?" for characters outside it, cut to whole characters at 259 bytes (only a
// multi-byte code page can make it longer): the form shown. Both are null when the class has no
// InprocServer32 key.
struct ServerFile {
  const wchar_t* wide;
  const char* narrow;
};
ServerFile GetServerFileForms(const CLSID* clsid);

// The narrow form alone.
const char* GetServerFile(const CLSID* clsid);

// The wide form into the caller's path[SERVER_PATH_SIZE]: false when the class has no
// InprocServer32 key, and the empty text when its value breaks the loader's rule.
bool ReadServerPath(const CLSID& clsid, wchar_t* path);

// The wide form as a string of its own; none when the class has no InprocServer32 key.
std::optional<std::wstring> ServerPath(const CLSID& clsid);
