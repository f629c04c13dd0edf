/*
 * Maps a PE file as plain data and answers questions about its headers and contents by relative
 * virtual address. Open checks the chain of headers step by step and fills in the header members
 * only after the last check, so a non-null optional_ tells the other methods that the fixed
 * headers and the section table lie inside the view. Directory finds a table, At turns an address
 * into a pointer into the view, and TextAt and IsHybrid read through At. Such pointers are good
 * only while the PeImage lives, as its destructor unmaps the view.
 */
#include "discovery/pe_image.h"

#include <cstring>

#include "common/scoped.h"
#include "common/text.h"

namespace {

constexpr WORD kMachineArm64 = 0xAA64;
// CHPEMetadataPointer's offset in the 64-bit load configuration (the headers here end before it).
constexpr size_t kChpeAt = 200;

// A null from At becomes false here, and memcpy is used because a value in the file may stand at
// an address that isn't aligned for T.
template <class T>
bool Copy(const std::byte* at, T* out) {
  if (!at) return false;
  std::memcpy(out, at, sizeof(T));
  return true;
}

}  // namespace

PeImage::~PeImage() {
  if (view_) UnmapViewOfFile(view_);
}

bool PeImage::Open(const std::wstring& path) {
  KernelHandle file(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return false;
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file.Get(), &length)) return false;
  // An empty file can't be mapped, and is no PE file.
  if (length.QuadPart == 0) return true;
  // Only a 32-bit build can meet this: a file whose length doesn't fit size_t can't be viewed
  // whole.
  if (static_cast<unsigned long long>(length.QuadPart) > SIZE_MAX) return true;
  KernelHandle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return false;
  // The view keeps the mapping alive after both handles are closed on return.
  view_ = static_cast<const std::byte*>(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
  if (!view_) return false;
  size_ = static_cast<size_t>(length.QuadPart);

  IMAGE_DOS_HEADER dos{};
  if (size_ < sizeof dos) return true;
  std::memcpy(&dos, view_, sizeof dos);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return true;
  const size_t at = static_cast<size_t>(dos.e_lfanew);
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  // The sizes are compared by subtraction, once at is known to be within the file, so that no sum
  // can overflow.
  if (at > size_ || size_ - at < sizeof signature + sizeof header) return true;
  std::memcpy(&signature, view_ + at, sizeof signature);
  std::memcpy(&header, view_ + at + sizeof signature, sizeof header);
  if (signature != IMAGE_NT_SIGNATURE) return true;
  const size_t optionalAt = at + sizeof signature + sizeof header;
  WORD magic = 0;
  if (size_ - optionalAt < sizeof magic + header.SizeOfOptionalHeader || header.SizeOfOptionalHeader < sizeof magic)
    return true;
  std::memcpy(&magic, view_ + optionalAt, sizeof magic);
  // The fields before the data directories must be there in full, since ImageBase, Directory and
  // At read them with no further size check.
  const size_t needed = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                                               : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
  if ((magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) ||
      header.SizeOfOptionalHeader < needed)
    return true;
  const size_t sectionsAt = optionalAt + header.SizeOfOptionalHeader;
  if (size_ - sectionsAt < size_t{header.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER)) return true;
  machine_ = header.Machine;
  characteristics_ = header.Characteristics;
  is64_ = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  optional_ = view_ + optionalAt;
  sections_ = reinterpret_cast<const IMAGE_SECTION_HEADER*>(view_ + sectionsAt);
  sectionCount_ = header.NumberOfSections;
  return true;
}

ULONGLONG PeImage::ImageBase() const {
  if (!optional_) return 0;
  return is64_ ? reinterpret_cast<const IMAGE_OPTIONAL_HEADER64*>(optional_)->ImageBase
               : reinterpret_cast<const IMAGE_OPTIONAL_HEADER32*>(optional_)->ImageBase;
}

IMAGE_DATA_DIRECTORY PeImage::Directory(int index) const {
  IMAGE_DATA_DIRECTORY directory{};
  if (!optional_ || index < 0) return directory;
  DWORD count = 0;
  size_t first = 0;
  if (is64_) {
    count = reinterpret_cast<const IMAGE_OPTIONAL_HEADER64*>(optional_)->NumberOfRvaAndSizes;
    first = offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
  } else {
    count = reinterpret_cast<const IMAGE_OPTIONAL_HEADER32*>(optional_)->NumberOfRvaAndSizes;
    first = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
  }
  if (static_cast<DWORD>(index) >= count || index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES) return directory;
  const std::byte* entry = optional_ + first + index * sizeof(IMAGE_DATA_DIRECTORY);
  if (entry + sizeof directory > view_ + size_) return directory;
  std::memcpy(&directory, entry, sizeof directory);
  return directory;
}

const std::byte* PeImage::At(DWORD rva, size_t size) const {
  if (!optional_) return nullptr;
  for (WORD i = 0; i < sectionCount_; ++i) {
    const IMAGE_SECTION_HEADER& section = sections_[i];
    const DWORD start = section.VirtualAddress;
    // Only bytes stored in the file count, so the part of a section that is zero-filled on loading
    // isn't matched here.
    const DWORD extent = section.SizeOfRawData;
    if (rva < start || rva - start >= extent) continue;
    const size_t inSection = rva - start;
    if (size > extent - inSection) return nullptr;
    // With a section at 0x1000 whose raw data starts at 0x600, rva 0x1010 gives file offset 0x610.
    const size_t offset = size_t{section.PointerToRawData} + inSection;
    if (offset > size_ || size > size_ - offset) return nullptr;
    return view_ + offset;
  }
  // The headers themselves are mapped at their file offsets.
  const DWORD headers = is64_ ? reinterpret_cast<const IMAGE_OPTIONAL_HEADER64*>(optional_)->SizeOfHeaders
                              : reinterpret_cast<const IMAGE_OPTIONAL_HEADER32*>(optional_)->SizeOfHeaders;
  if (rva < headers && size <= headers - rva && rva <= size_ && size <= size_ - rva) return view_ + rva;
  return nullptr;
}

// Each character is looked up on its own, because the length isn't known beforehand. The zero must
// be among the first limit bytes: with 512, a text of 511 characters is returned, and one of 512
// gives an empty string, not a cut one.
std::string PeImage::TextAt(DWORD rva, size_t limit) const {
  std::string text;
  for (size_t i = 0; i < limit; ++i) {
    const std::byte* c = At(rva + static_cast<DWORD>(i), 1);
    if (!c) return {};
    if (*c == std::byte{0}) return text;
    text.push_back(static_cast<char>(*c));
  }
  return {};
}

bool PeImage::IsHybrid() const {
  // The load configuration's CHPE metadata pointer, present in both hybrid forms.
  if (!is64_) return false;
  IMAGE_DATA_DIRECTORY config = Directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG);
  ULONGLONG chpe = 0;
  DWORD declared = 0;
  if (config.VirtualAddress == 0 || !Copy(At(config.VirtualAddress, sizeof declared), &declared)) return false;
  // The structure begins with its own size. Shorter forms end before the pointer, which needs 200
  // + 8 = 208 bytes.
  if (declared < kChpeAt + sizeof chpe) return false;
  return Copy(At(config.VirtualAddress + static_cast<DWORD>(kChpeAt), sizeof chpe), &chpe) && chpe != 0;
}

std::string PeMachineName(const PeImage& image) {
  switch (image.Machine()) {
    case IMAGE_FILE_MACHINE_I386: return "x86";
    // An ARM64EC image carries the x64 machine number, so only the metadata tells the two apart.
    case IMAGE_FILE_MACHINE_AMD64: return image.IsHybrid() ? "arm64ec" : "x64";
    case kMachineArm64: return image.IsHybrid() ? "arm64x" : "arm64";
    default: return FormattedText("machine 0x%04X", image.Machine());
  }
}
