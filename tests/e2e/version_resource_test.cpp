// The version resource of each program, as Explorer's Properties and the version tools read
// it: the project's version in numbers and in text, the names and the copyright.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ctrlscope_version.h"
#include "driver/program.h"

namespace {

// The file name does double duty: it finds the program beside the test and is also the
// OriginalFilename the resource must state.
struct Program {
  const wchar_t* file;
  const wchar_t* internalName;
  const wchar_t* description;
};

const Program kPrograms[] = {
    {L"ctrlscope.exe", L"ctrlscope", L"Registered ActiveX controls and their type libraries"},
    {L"ctrlscope-cli.exe", L"ctrlscope-cli", L"Registered ActiveX controls and their type libraries, as text and JSON"},
};

// Widens byte by byte, which is right for plain ASCII such as the digits and dots of a version.
std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

// Reads a file's whole version block once, in the constructor; the accessors then look values up
// in it. The pointer that Fixed returns points into data_, so it lasts only as long as this
// object.
class VersionResource {
 public:
  explicit VersionResource(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    // A failed read would otherwise leave a buffer of zeros that Found takes for a resource.
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) data_.clear();
  }
  bool Found() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* Fixed() const {
    return static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", sizeof(VS_FIXEDFILEINFO)));
  }
  // The first language and code page that the resource names.
  DWORD Translation() const {
    auto* pair = static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation", 2 * sizeof(WORD)));
    // The resource stores the language first and the code page second. Swapping them puts the
    // language in the high word: 0x0409 and 1200 (0x04B0) give 0x040904B0, the same digits that
    // name the string block below.
    return pair ? MAKELONG(pair[1], pair[0]) : 0;
  }
  // A string of the US English, Unicode block; "?" when absent.
  std::wstring String(const wchar_t* name) const {
    // Zero accepts a string of whatever length, since only the fixed-size values have a least size
    // to check.
    auto* text = static_cast<const wchar_t*>(Query(std::wstring(L"\\StringFileInfo\\040904B0\\") + name, 0));
    return text ? text : L"?";
  }

 private:
  const void* Query(const std::wstring& path, UINT least) const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), path.c_str(), &value, &length) || length < least) return nullptr;
    return value;
  }
  std::vector<unsigned char> data_;
};

TEST(VersionResource, TheVersionTextIsItsNumbers) {
  EXPECT_EQ(std::string(CTRLSCOPE_VERSION), std::to_string(CTRLSCOPE_VERSION_MAJOR) + "." +
                                                std::to_string(CTRLSCOPE_VERSION_MINOR) + "." +
                                                std::to_string(CTRLSCOPE_VERSION_PATCH));
}

TEST(VersionResource, EveryProgramCarriesTheProjectsVersion) {
  // MAKELONG takes the low word first, so the major number lands in the high word: version 1.2.3
  // gives 0x00010002 here and 0x00030000 below.
  const DWORD high = MAKELONG(CTRLSCOPE_VERSION_MINOR, CTRLSCOPE_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, CTRLSCOPE_VERSION_PATCH);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.file);
    VersionResource resource(BesideThisProgram(program.file));
    ASSERT_TRUE(resource.Found()) << "no version resource";
    const VS_FIXEDFILEINFO* fixed = resource.Fixed();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    // Only the bits set in the mask are valid, so the others are left out of the comparison.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flag";

    EXPECT_EQ(resource.Translation(), MAKELONG(1200, 0x0409));
    EXPECT_EQ(resource.String(L"FileVersion"), Wide(CTRLSCOPE_VERSION));
    EXPECT_EQ(resource.String(L"ProductVersion"), Wide(CTRLSCOPE_VERSION));
    EXPECT_EQ(resource.String(L"ProductName"), L"ctrlscope");
    EXPECT_EQ(resource.String(L"FileDescription"), program.description);
    EXPECT_EQ(resource.String(L"InternalName"), program.internalName);
    EXPECT_EQ(resource.String(L"OriginalFilename"), program.file);
    EXPECT_EQ(resource.String(L"LegalCopyright"), L"Copyright (c) the ctrlscope developers");
  }
}

}  // namespace
