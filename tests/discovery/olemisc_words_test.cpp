// The manifest's words for the OLEMISC bits: the table holds every bit, and the platform reads
// each word back as its bit from an activated context (OleRegGetMiscStatus).
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/scoped.h"
#include "discovery/olemisc_words.h"
#include "support/fixtures.h"

namespace {

void ReleaseContext(HANDLE context) { ReleaseActCtx(context); }
using ContextHandle = UniqueHandle<HANDLE, ReleaseContext>;

// A class that no registry holds, declared by a manifest in a folder of its own.
constexpr wchar_t kClass[] = L"{7A1C0E90-3B5D-4C2A-9E11-5A0B6C7D8E04}";

class ManifestWithWords {
 public:
  // contentWords for miscStatusContent, defaultWords for miscStatus.
  ManifestWithWords(const std::string& defaultWords, const std::string& contentWords)
      : folder_(TempFilePath(L"olemisc", L"")) {
    CreateDirectoryW(folder_.c_str(), nullptr);
    path_ = folder_ + L"\\words.manifest";
    std::ofstream(std::filesystem::path(path_), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
           "  <assemblyIdentity type=\"win32\" name=\"Ctrlscope.Tests.Words\" version=\"1.0.0.0\"/>\r\n"
           "  <file name=\"words.dll\">\r\n"
           "    <comClass clsid=\"{7A1C0E90-3B5D-4C2A-9E11-5A0B6C7D8E04}\" threadingModel=\"Apartment\" miscStatus=\""
        << defaultWords << "\" miscStatusContent=\"" << contentWords
        << "\"/>\r\n"
           "  </file>\r\n"
           "</assembly>\r\n";
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.lpSource = path_.c_str();
    context_.Reset(NullIfInvalid(CreateActCtxW(&request)));
  }
  ~ManifestWithWords() {
    context_.Reset();
    DeleteFileW(path_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  // OleRegGetMiscStatus of the class for the aspect, with the context active.
  HRESULT Read(DWORD aspect, DWORD* status) const {
    ULONG_PTR cookie = 0;
    if (!context_ || !ActivateActCtx(context_.Get(), &cookie)) return E_HANDLE;
    CLSID clsid{};
    CLSIDFromString(kClass, &clsid);
    *status = 0xFFFFFFFF;
    const HRESULT read = OleRegGetMiscStatus(clsid, aspect, status);
    DeactivateActCtx(0, cookie);
    return read;
  }

 private:
  std::wstring folder_, path_;
  ContextHandle context_;
};

TEST(OleMiscWords, EveryBitOfOleMiscHasAWordOnce) {
  DWORD all = 0;
  for (const OleMiscWord& word : OleMiscWords()) {
    EXPECT_EQ(word.bit & (word.bit - 1), 0u) << word.word << " names more than one bit";
    EXPECT_EQ(all & word.bit, 0u) << word.word << " names a bit twice";
    all |= word.bit;
  }
  // OLEMISC_RECOMPOSEONRESIZE (1) to OLEMISC_SUPPORTSMULTILEVELUNDO (0x200000): 22 bits.
  EXPECT_EQ(all, 0x3FFFFFu);
  EXPECT_EQ(OleMiscWords().size(), 22u);
}

TEST(OleMiscWords, TextOfAStatusAndBack) {
  DWORD unnamed = 1;
  EXPECT_EQ(OleMiscText(131473, &unnamed), "recomposeonresize,cantlinkinside,insideout,activatewhenvisible,setclientsitefirst");
  EXPECT_EQ(unnamed, 0u);
  EXPECT_EQ(OleMiscText(0, &unnamed), "");
  EXPECT_EQ(OleMiscText(0x80000001, &unnamed), "recomposeonresize");
  EXPECT_EQ(unnamed, 0x80000000u);
  struct Case {
    const char* text;
    std::optional<DWORD> bits;
    const char* unknown;
  } cases[] = {
      {"recomposeonresize,cantlinkinside,insideout,activatewhenvisible,setclientsitefirst", 131473, ""},
      {" InsideOut , ACTIVATEWHENVISIBLE ", 0x180, ""},
      {"", 0, ""},
      {"insideout,ignoreativatewhenvisible", std::nullopt, "ignoreativatewhenvisible"},
      {"insideout,,static", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::string unknown;
    EXPECT_EQ(ReadOleMiscText(c.text, &unknown), c.bits) << c.text;
    EXPECT_EQ(unknown, c.unknown) << c.text;
  }
}

TEST(OleMiscWords, AspectsHaveTheirAttributes) {
  EXPECT_STREQ(MiscStatusAttribute(L""), "miscStatus");
  EXPECT_STREQ(MiscStatusAttribute(L"1"), "miscStatusContent");
  EXPECT_STREQ(MiscStatusAttribute(L"2"), "miscStatusThumbnail");
  EXPECT_STREQ(MiscStatusAttribute(L"4"), "miscStatusIcon");
  EXPECT_STREQ(MiscStatusAttribute(L"8"), "miscStatusDocPrint");
  EXPECT_EQ(MiscStatusAttribute(L"16"), nullptr);
}

// The round trip: each word alone, in a manifest, read back by the platform as its bit, for the
// content aspect and (through miscStatus) for an aspect the manifest doesn't name.
TEST(OleMiscWords, ThePlatformReadsEachWordAsItsBit) {
  for (const OleMiscWord& word : OleMiscWords()) {
    ManifestWithWords manifest("static", word.word);
    DWORD status = 0;
    ASSERT_EQ(manifest.Read(DVASPECT_CONTENT, &status), S_OK) << word.word;
    EXPECT_EQ(status, word.bit) << word.word;
    ManifestWithWords defaults(word.word, "static");
    ASSERT_EQ(defaults.Read(DVASPECT_ICON, &status), S_OK) << word.word;
    EXPECT_EQ(status, word.bit) << word.word;
  }
  // All of them at once, and the registry's 131473 as its words.
  DWORD unnamed = 0;
  ManifestWithWords all("", OleMiscText(0x3FFFFF, &unnamed));
  DWORD status = 0;
  ASSERT_EQ(all.Read(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 0x3FFFFFu);
  // A misprinted word names no bit: the platform reads the attribute as nothing.
  ManifestWithWords misprint("", "ignoreativatewhenvisible");
  if (misprint.Read(DVASPECT_CONTENT, &status) == S_OK) {
    EXPECT_EQ(status & OLEMISC_IGNOREACTIVATEWHENVISIBLE, 0u);
  }
  ManifestWithWords control("", OleMiscText(131473, &unnamed));
  ASSERT_EQ(control.Read(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, 131473u);
}

}  // namespace
