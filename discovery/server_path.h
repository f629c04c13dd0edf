#pragma once
// Header only.
#include <cstddef>
#include <string_view>

// The loader's rule for a server path: the registry's value and its expansion are both held
// whole in SERVER_PATH_SIZE characters with the terminator, or the class opens no file (a cut
// path would name another file).
constexpr size_t SERVER_PATH_SIZE = 260;

inline bool FitsServerPath(std::wstring_view path) { return path.size() < SERVER_PATH_SIZE; }
