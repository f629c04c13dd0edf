#pragma once
// Implemented in present/idl_writer.cpp, with present/idl_plan.cpp, present/idl_order.cpp and
// present/idl_text.cpp.
// A library, read in full, written as IDL in MIDL's dialect: the library block with its
// attributes and importlib lines, every type in an order in which each is declared before it
// is used, and the types of other libraries that it refers to declared outside the block. A
// shape that IDL can't express is written as a comment that says so. The text is UTF-8, its
// lines ended with CR LF.
#include <string>

#include "typelib/full_library.h"

std::string LibraryIdl(const FullLibrary& library);
