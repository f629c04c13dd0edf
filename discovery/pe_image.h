#pragma once
// Implemented in discovery/pe_image.cpp.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A PE file (a DLL or an EXE) mapped read-only as data, never loaded: its headers, and the
// bytes at a relative virtual address, checked against the file's bounds.
class PeImage {
 public:
  PeImage() = default;
  ~PeImage();
  PeImage(const PeImage&) = delete;
  PeImage& operator=(const PeImage&) = delete;

  // False when the file can't be opened or mapped; true otherwise, even when it is no PE file
  // (IsPe() then says so).
  bool Open(const std::wstring& path);

  bool IsPe() const { return optional_ != nullptr; }
  WORD Machine() const { return machine_; }
  WORD Characteristics() const { return characteristics_; }
  bool IsDll() const { return IsPe() && (characteristics_ & IMAGE_FILE_DLL) != 0; }
  bool Is64() const { return is64_; }
  ULONGLONG ImageBase() const;
  // The image holds hybrid metadata: ARM64X for an arm64 image, ARM64EC for an x64 one.
  bool IsHybrid() const;

  // A data directory's entry; zeros when the image has none.
  IMAGE_DATA_DIRECTORY Directory(int index) const;
  // size bytes at rva inside one section (or the headers); null when they aren't all in the file.
  const std::byte* At(DWORD rva, size_t size) const;
  // The zero-terminated text at rva, at most limit characters; empty when it doesn't end in the file.
  std::string TextAt(DWORD rva, size_t limit = 512) const;

 private:
  const std::byte* view_ = nullptr;
  size_t size_ = 0;
  const std::byte* optional_ = nullptr;
  const IMAGE_SECTION_HEADER* sections_ = nullptr;
  WORD sectionCount_ = 0;
  WORD machine_ = 0;
  WORD characteristics_ = 0;
  bool is64_ = false;
};

// "x86", "x64", "arm64", "arm64x", "arm64ec", or the machine number in hexadecimal.
std::string PeMachineName(const PeImage& image);
