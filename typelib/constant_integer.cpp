/*
 * Picks the VARIANT's union member by its type tag and widens it to 64 bits: signed kinds keep
 * their sign, unsigned ones are filled with zeros.
 */
#include "typelib/constant_integer.h"

std::optional<int64_t> ConstantInteger(const VARIANT& variant) {
  switch (V_VT(&variant)) {
    case VT_I1: return static_cast<signed char>(V_I1(&variant));
    case VT_I2: return V_I2(&variant);
    case VT_I4: return V_I4(&variant);
    case VT_I8: return V_I8(&variant);
    case VT_INT: return V_INT(&variant);
    case VT_UI1: return V_UI1(&variant);
    case VT_UI2: return V_UI2(&variant);
    case VT_UI4: return V_UI4(&variant);
    // Values from 2^63 up come out negative.
    case VT_UI8: return static_cast<int64_t>(V_UI8(&variant));
    case VT_UINT: return V_UINT(&variant);
    default: return std::nullopt;
  }
}
