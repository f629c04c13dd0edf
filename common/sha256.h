#pragma once
// Implemented in common/sha256.cpp.
#include <array>
#include <optional>
#include <string_view>

// The SHA-256 digest of the bytes, from the platform's CryptoAPI (advapi32); none when the
// platform's provider can't be had.
std::optional<std::array<unsigned char, 32>> Sha256(std::string_view bytes);
