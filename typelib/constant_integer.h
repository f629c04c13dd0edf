#pragma once
// Implemented in typelib/constant_integer.cpp.
#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <optional>

// The value of a constant that a VARIANT of one of the integer types holds (VT_I1, VT_I2,
// VT_I4, VT_I8, VT_INT and their unsigned kinds; VT_UI8 as its 64 bits), read for both library
// readers; nothing for any other type.
std::optional<int64_t> ConstantInteger(const VARIANT& variant);
