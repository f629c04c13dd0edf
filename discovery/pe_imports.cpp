#include "discovery/pe_imports.h"

#include <cstring>

namespace {

// A table no linker writes this long; a damaged one ends here.
constexpr size_t kMostEntries = 4096;

template <class Descriptor, class NameOf>
std::vector<std::string> NamesOfTable(const PeImage& image, int directoryIndex, NameOf nameOf) {
  std::vector<std::string> names;
  IMAGE_DATA_DIRECTORY directory = image.Directory(directoryIndex);
  if (directory.VirtualAddress == 0) return names;
  // The table ends with a zero entry, or at the directory's size.
  const size_t entries = directory.Size >= sizeof(Descriptor) ? directory.Size / sizeof(Descriptor) : kMostEntries;
  for (size_t i = 0; i < entries && i < kMostEntries; ++i) {
    Descriptor descriptor{};
    const std::byte* at = image.At(directory.VirtualAddress + static_cast<DWORD>(i * sizeof descriptor), sizeof descriptor);
    if (!at) break;
    std::memcpy(&descriptor, at, sizeof descriptor);
    const DWORD nameRva = nameOf(descriptor);
    if (nameRva == 0) break;  // the zero entry that ends the table
    std::string name = image.TextAt(nameRva);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::vector<std::string> ImportedDlls(const PeImage& image) {
  return NamesOfTable<IMAGE_IMPORT_DESCRIPTOR>(image, IMAGE_DIRECTORY_ENTRY_IMPORT,
                                               [](const IMAGE_IMPORT_DESCRIPTOR& d) { return d.Name; });
}

std::vector<std::string> DelayImportedDlls(const PeImage& image) {
  // The table's first form held addresses (attribute bit 0 clear), later ones RVAs.
  const ULONGLONG base = image.ImageBase();
  return NamesOfTable<IMAGE_DELAYLOAD_DESCRIPTOR>(
      image, IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT, [base](const IMAGE_DELAYLOAD_DESCRIPTOR& d) -> DWORD {
        if (d.DllNameRVA == 0 || (d.Attributes.AllAttributes & 1) || d.DllNameRVA < base) return d.DllNameRVA;
        return static_cast<DWORD>(d.DllNameRVA - base);
      });
}
