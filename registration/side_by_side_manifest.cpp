#include "registration/side_by_side_manifest.h"

#include <cstring>
#include <map>

#include "common/com_ptr.h"
#include "common/utf8.h"
#include "discovery/loader_search.h"
#include "discovery/pe_image.h"
#include "discovery/pe_manifest.h"
#include "discovery/olemisc_words.h"

namespace {

constexpr unsigned kVersionType = 16;  // RT_VERSION

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// The file a registered server path names: quotes dropped, compared by file name (32-bit
// servers register System32 paths from SysWOW64, and a path may be written unexpanded).
std::wstring RegisteredFileName(std::wstring server) {
  if (server.size() >= 2 && server.front() == L'"') server = server.substr(1, server.find(L'"', 1) - 1);
  return Lower(FileNameOf(server));
}

bool SameGuid(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// A registered help folder relative to the server's folder: "" for that folder itself; none when
// it lies elsewhere.
std::optional<std::wstring> RelativeHelpDir(std::wstring helpDir, const std::wstring& serverFolder) {
  // The platform's registration may write the folder as a long path ("\\?\C:\app").
  if (helpDir.rfind(L"\\\\?\\", 0) == 0) helpDir.erase(0, 4);
  while (!helpDir.empty() && (helpDir.back() == L'\\' || helpDir.back() == L'/')) helpDir.pop_back();
  if (helpDir.empty() || SameFolder(helpDir, serverFolder)) return std::wstring();
  const std::wstring folder = Lower(serverFolder) + L"\\";
  if (Lower(helpDir).rfind(folder, 0) == 0) return helpDir.substr(folder.size());
  if (helpDir.find(L':') == std::wstring::npos && helpDir.front() != L'\\') return helpDir;  // relative already
  return std::nullopt;
}

struct Claims {
  std::map<std::wstring, std::wstring> classes;  // lower-case CLSID -> file name
  std::map<std::wstring, std::pair<std::wstring, std::wstring>> progIds;  // lower-case ProgID -> class, file
};

class Builder {
 public:
  Builder(ManifestBuild& build) : build_(build) {}

  void Server(const ManifestServer& server) {
    ManifestFile file{FileNameOf(server.path), {}, {}, {}};
    if (server.registration)
      Registered(server, *server.registration, file);
    else
      FromLibraries(server, file);
    build_.manifest.files.push_back(std::move(file));
  }

 private:
  void Claim(const ManifestClass& added, const std::wstring& fileName) {
    const std::string clsid = WideToUtf8(added.clsid);
    auto [at, fresh] = claims_.classes.emplace(Lower(added.clsid), fileName);
    if (!fresh)
      build_.errors.push_back("the class " + clsid + " is claimed by " + WideToUtf8(at->second) + " and by " +
                              WideToUtf8(fileName) + ": one class, one file");
    for (const std::wstring* progId : {&added.progId, &added.versionIndependentProgId}) {
      if (progId->empty()) continue;
      auto [claim, first] = claims_.progIds.emplace(Lower(*progId), std::pair{added.clsid, fileName});
      if (!first && Lower(claim->second.first) != Lower(added.clsid))
        build_.errors.push_back("the ProgID " + WideToUtf8(*progId) + " is claimed by " + WideToUtf8(claim->second.first) +
                                " (" + WideToUtf8(claim->second.second) + ") and by " + clsid + " (" +
                                WideToUtf8(fileName) + "): a ProgID names one class");
    }
  }

  void Registered(const ManifestServer& server, const RegistrationSummary& summary, ManifestFile& file) {
    const std::wstring ownName = Lower(file.name);
    const std::string shownFile = WideToUtf8(file.name);
    std::vector<std::wstring> ownClasses;
    for (const RegisteredClass& registered : summary.classes) {
      if (RegisteredFileName(registered.server) != ownName) {
        build_.warnings.push_back(shownFile + " registers the class " + WideToUtf8(registered.clsid) + " with " +
                                  (registered.server.empty() ? std::string("no in-process server")
                                                             : WideToUtf8(registered.server)) +
                                  ", not itself: left out");
        continue;
      }
      ManifestClass added;
      added.clsid = registered.clsid;
      added.threadingModel = registered.threadingModel;
      added.progId = registered.progId;
      added.versionIndependentProgId = registered.versionIndependentProgId;
      if (added.progId.empty()) std::swap(added.progId, added.versionIndependentProgId);
      if (Lower(added.versionIndependentProgId) == Lower(added.progId)) added.versionIndependentProgId.clear();
      added.tlbid = registered.typeLib;
      added.description = registered.name;
      for (const auto& [aspect, status] : registered.miscStatus) {
        const char* attribute = MiscStatusAttribute(aspect);
        const std::string key = aspect.empty() ? "MiscStatus" : "MiscStatus\\" + WideToUtf8(aspect);
        if (!attribute) {
          build_.warnings.push_back("the class " + WideToUtf8(added.clsid) + " has " + key +
                                    ", an aspect a manifest has no attribute for: left out");
          continue;
        }
        DWORD unnamed = 0;
        std::string words = OleMiscText(status, &unnamed);
        if (unnamed)
          build_.warnings.push_back("the class " + WideToUtf8(added.clsid) + ": " + key + " has bits 0x" +
                                    HexBits(unnamed) + ", which no manifest word names: left out");
        if (!words.empty()) added.miscStatus.emplace_back(attribute, std::move(words));
      }
      Claim(added, file.name);
      ownClasses.push_back(Lower(added.clsid));
      file.classes.push_back(std::move(added));
    }
    const std::wstring folder = FolderOf(server.path);
    for (const RegisteredTypeLibrary& library : summary.typeLibraries) {
      const std::wstring& path = library.win64.empty() ? library.win32 : library.win64;
      std::wstring named = path, resource;
      // A path may end in a resource index ("grid.ocx\2").
      if (const size_t slash = named.find_last_of(L'\\'); slash != std::wstring::npos && slash + 1 < named.size() &&
                                                          named.find_first_not_of(L"0123456789", slash + 1) == std::wstring::npos) {
        resource = named.substr(slash + 1);
        named.resize(slash);
      }
      if (RegisteredFileName(named) != ownName) {
        build_.warnings.push_back(shownFile + " registers the type library " + WideToUtf8(library.libid) + " with " +
                                  WideToUtf8(path) + ", not itself: left out");
        continue;
      }
      ManifestTypeLibrary added{library.libid, library.version, {}, {}, resource};
      if (std::optional<std::wstring> help = RelativeHelpDir(library.helpDir, folder)) {
        added.helpDir = *help;
      } else {
        build_.warnings.push_back("the type library " + WideToUtf8(library.libid) + " has its help in " +
                                  WideToUtf8(library.helpDir) + ", outside the manifest's folder: helpdir \"\"");
      }
      added.flags = LibraryFlagsText(library.flags.empty() ? 0u : static_cast<unsigned>(wcstoul(library.flags.c_str(), nullptr, 10)));
      file.typeLibraries.push_back(std::move(added));
    }
    for (const RegisteredInterface& registered : summary.interfaces) {
      ManifestInterface added{registered.iid, registered.name, registered.typeLib, registered.proxyStubClsid32};
      if (SameGuid(registered.proxyStubClsid32, kUniversalMarshaler) || SameGuid(registered.proxyStubClsid32, kPsDispatch)) {
        build_.manifest.externalProxyStubs.push_back(std::move(added));
        continue;
      }
      bool ownProxy = false;
      for (const std::wstring& clsid : ownClasses) ownProxy = ownProxy || clsid == Lower(registered.proxyStubClsid32);
      if (ownProxy)
        file.proxyStubs.push_back(std::move(added));
      else
        build_.warnings.push_back("the interface " + WideToUtf8(registered.iid) + " is marshalled by " +
                                  WideToUtf8(registered.proxyStubClsid32) + ", which no file of the manifest serves: left out");
    }
  }

  void FromLibraries(const ManifestServer& server, ManifestFile& file) {
    for (const LibraryFacts& library : server.libraries) {
      file.typeLibraries.push_back({library.libid, library.version, L"", LibraryFlagsText(library.flags), L""});
      for (const LibraryFacts::Coclass& coclass : library.coclasses) {
        ManifestClass added;
        added.clsid = coclass.clsid;
        added.threadingModel = L"Apartment";
        added.tlbid = library.libid;
        added.description = coclass.description.empty() ? coclass.name : coclass.description;
        build_.warnings.push_back("the class " + WideToUtf8(coclass.clsid) + " (" + WideToUtf8(coclass.name) +
                                  ") is taken from the type library of " + WideToUtf8(file.name) +
                                  ": threadingModel Apartment, no ProgID");
        Claim(added, file.name);
        file.classes.push_back(std::move(added));
      }
      for (const LibraryFacts::Interface& automation : library.automationInterfaces)
        build_.manifest.externalProxyStubs.push_back(
            {automation.iid, automation.name, library.libid, automation.dispatchOnly ? kPsDispatch : kUniversalMarshaler});
    }
  }

  static std::string HexBits(DWORD bits) {
    char text[16];
    snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(bits));
    return text;
  }

  ManifestBuild& build_;
  Claims claims_;
};

}  // namespace

ManifestBuild BuildManifest(const std::vector<ManifestServer>& servers, const std::wstring& name,
                            const std::wstring& version, const std::string& processorArchitecture) {
  ManifestBuild build;
  build.manifest.name = name;
  build.manifest.version = version;
  build.manifest.processorArchitecture = processorArchitecture;
  Builder builder(build);
  for (const ManifestServer& server : servers) builder.Server(server);
  return build;
}

std::string LibraryFlagsText(unsigned flags) {
  static const std::pair<unsigned, const char*> kFlags[] = {
      {LIBFLAG_FRESTRICTED, "restricted"}, {LIBFLAG_FCONTROL, "control"}, {LIBFLAG_FHIDDEN, "hidden"},
      {LIBFLAG_FHASDISKIMAGE, "hasdiskimage"}};
  std::string text;
  for (const auto& [bit, word] : kFlags)
    if (flags & bit) text += (text.empty() ? "" : ",") + std::string(word);
  return text;
}

std::string ProcessorArchitectureOf(WORD machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return "x86";
    case IMAGE_FILE_MACHINE_AMD64: return "amd64";
    case 0xAA64: return "arm64";
    default: return {};
  }
}

std::wstring FileVersionOf(const std::wstring& path) {
  PeImage image;
  if (!image.Open(path) || !image.IsPe()) return {};
  std::optional<std::string> resource = ResourceBytes(image, kVersionType, 1);
  if (!resource) return {};
  // VS_FIXEDFILEINFO starts with its signature, DWORD-aligned after the key "VS_VERSION_INFO".
  constexpr DWORD kSignature = 0xFEEF04BD;
  for (size_t at = 0; at + sizeof(VS_FIXEDFILEINFO) <= resource->size(); at += 4) {
    DWORD signature = 0;
    std::memcpy(&signature, resource->data() + at, sizeof signature);
    if (signature != kSignature) continue;
    VS_FIXEDFILEINFO info{};
    std::memcpy(&info, resource->data() + at, sizeof info);
    return std::to_wstring(HIWORD(info.dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info.dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(info.dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info.dwFileVersionLS));
  }
  return {};
}

std::optional<LibraryFacts> ReadLibraryFacts(const std::wstring& path) {
  ComPtr<ITypeLib> library;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put())) || !library) return std::nullopt;
  LibraryFacts facts;
  auto guidText = [](const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return std::wstring(text);
  };
  TLIBATTR* attributes = nullptr;
  if (FAILED(library->GetLibAttr(&attributes)) || !attributes) return std::nullopt;
  facts.libid = guidText(attributes->guid);
  facts.version = std::to_wstring(attributes->wMajorVerNum) + L"." + std::to_wstring(attributes->wMinorVerNum);
  facts.flags = attributes->wLibFlags;
  library->ReleaseTLibAttr(attributes);
  const UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> type;
    if (FAILED(library->GetTypeInfo(i, type.Put())) || !type) continue;
    TYPEATTR* typeAttributes = nullptr;
    if (FAILED(type->GetTypeAttr(&typeAttributes)) || !typeAttributes) continue;
    const TYPEKIND kind = typeAttributes->typekind;
    const WORD flags = typeAttributes->wTypeFlags;
    const GUID guid = typeAttributes->guid;
    type->ReleaseTypeAttr(typeAttributes);
    BSTR name = nullptr, doc = nullptr;
    library->GetDocumentation(static_cast<INT>(i), &name, &doc, nullptr, nullptr);
    const std::wstring nameText = name ? name : L"", docText = doc ? doc : L"";
    SysFreeString(name);
    SysFreeString(doc);
    if (kind == TKIND_COCLASS && (flags & TYPEFLAG_FCANCREATE))
      facts.coclasses.push_back({guidText(guid), nameText, docText});
    else if (kind == TKIND_DISPATCH && !(flags & TYPEFLAG_FDUAL))
      facts.automationInterfaces.push_back({guidText(guid), nameText, true});
    else if ((kind == TKIND_DISPATCH && (flags & TYPEFLAG_FDUAL)) || (kind == TKIND_INTERFACE && (flags & TYPEFLAG_FOLEAUTOMATION)))
      facts.automationInterfaces.push_back({guidText(guid), nameText, false});
  }
  return facts;
}
