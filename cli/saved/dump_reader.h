#pragma once
// Implemented in cli/saved/dump_reader.cpp.
// A file that `dump` wrote (present/library_dump.h), read back into the full reader's records,
// so that it can stand in for its library: compat compares a dump kept as a baseline with a
// library built since. What the document doesn't hold (which of the library's types a
// reference names by index, the imports' paths and type names) stays as a new record has it.
#include <optional>
#include <string>

#include "typelib/full_library.h"

// True when the file starts as a JSON document does (after any byte order mark and blanks),
// which no type library or module does.
bool IsJsonFile(const std::wstring& path);

// The library of a dump file; null with the reason in error (UTF-8) when the file can't be read
// or isn't what dump writes.
std::optional<FullLibrary> ReadDumpFile(const std::wstring& path, std::string& error);
