#include "discovery/pe_exports.h"

#include <cstring>

bool ExportsFunction(const PeImage& image, const char* name) {
  IMAGE_DATA_DIRECTORY directory = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  IMAGE_EXPORT_DIRECTORY exports{};
  const std::byte* at = image.At(directory.VirtualAddress, sizeof exports);
  if (directory.VirtualAddress == 0 || !at) return false;
  std::memcpy(&exports, at, sizeof exports);
  // The names stand in a table of their own; a name is an RVA of its text.
  for (DWORD i = 0; i < exports.NumberOfNames && i < 65536; ++i) {
    DWORD nameRva = 0;
    const std::byte* entry = image.At(exports.AddressOfNames + i * sizeof(DWORD), sizeof nameRva);
    if (!entry) return false;
    std::memcpy(&nameRva, entry, sizeof nameRva);
    if (image.TextAt(nameRva) == name) return true;
  }
  return false;
}
