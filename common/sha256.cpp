#include "common/sha256.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>

#include "common/scoped.h"

namespace {

inline void ReleaseProvider(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }
inline void DestroyHash(HCRYPTHASH hash) { CryptDestroyHash(hash); }
using CryptProvider = UniqueHandle<HCRYPTPROV, ReleaseProvider>;
using CryptHash = UniqueHandle<HCRYPTHASH, DestroyHash>;

}  // namespace

std::optional<std::array<unsigned char, 32>> Sha256(std::string_view bytes) {
  // The AES provider is the one of the base providers that has SHA-256; no key is used.
  CryptProvider provider;
  if (!CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return std::nullopt;
  CryptHash hash;
  if (!CryptCreateHash(provider.Get(), CALG_SHA_256, 0, 0, hash.Put())) return std::nullopt;
  // CryptHashData takes a DWORD of bytes at a time.
  constexpr size_t kPiece = 1u << 30;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const DWORD size = static_cast<DWORD>(std::min(kPiece, bytes.size() - at));
    if (!CryptHashData(hash.Get(), reinterpret_cast<const BYTE*>(bytes.data() + at), size, 0)) return std::nullopt;
  }
  std::array<unsigned char, 32> digest{};
  DWORD size = static_cast<DWORD>(digest.size());
  if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, digest.data(), &size, 0) || size != digest.size()) return std::nullopt;
  return digest;
}
