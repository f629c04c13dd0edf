#pragma once
// Implemented in present/library_dump.cpp.
// A library, read in full, as one JSON document (schema 1): the library's attributes, every
// type info in the library's order with its functions, parameters, variables, implemented types
// and custom data, and what the reader could not read. Flags and kinds are written by name
// (present/dump_names.h), GUIDs braced and upper case, texts in UTF-8, values typed. The
// docs/json-schemas.md describes every field. Indented by two blanks, lines ended with CR LF.
#include <string>

#include "typelib/full_library.h"

std::string LibraryDumpJson(const FullLibrary& library);
