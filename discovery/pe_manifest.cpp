#include "discovery/pe_manifest.h"

#include <cstring>

namespace {

constexpr unsigned kManifestType = 24;  // RT_MANIFEST
// Set in OffsetToData when the entry leads to another directory. The other 31 bits are an offset
// from the start of the resource data, not an RVA.
constexpr DWORD kSubdirectory = 0x80000000;
constexpr size_t kMostEntries = 4096;
constexpr size_t kMostManifest = 1 << 20;

// The entry of the resource directory at offset that has the numeric ID, or the first entry when
// id is 0; its OffsetToData.
std::optional<DWORD> Entry(const PeImage& image, DWORD base, DWORD offset, unsigned id) {
  IMAGE_RESOURCE_DIRECTORY directory{};
  const std::byte* at = image.At(base + offset, sizeof directory);
  if (!at) return std::nullopt;
  std::memcpy(&directory, at, sizeof directory);
  const size_t count = size_t{directory.NumberOfNamedEntries} + directory.NumberOfIdEntries;
  for (size_t i = 0; i < count && i < kMostEntries; ++i) {
    IMAGE_RESOURCE_DIRECTORY_ENTRY entry{};
    const std::byte* e = image.At(base + offset + static_cast<DWORD>(sizeof directory + i * sizeof entry), sizeof entry);
    if (!e) return std::nullopt;
    std::memcpy(&entry, e, sizeof entry);
    // An entry with the top bit of Name set is named by a string and can't match a number.
    if (id == 0 || (!(entry.Name & 0x80000000) && (entry.Name & 0xFFFF) == id)) return entry.OffsetToData;
  }
  return std::nullopt;
}

// The value of attribute name in the element text, or empty.
std::string Attribute(const std::string& element, const char* name) {
  for (size_t at = element.find(name); at != std::string::npos; at = element.find(name, at + 1)) {
    // A hit inside a longer attribute name is refused: the name in typename= has no blank before
    // it. Words inside a value fail the later test: in name="Some version" the word version is
    // followed by a quote, not by an equals sign.
    const bool starts = at > 0 && (element[at - 1] == ' ' || element[at - 1] == '\t' || element[at - 1] == '\n' ||
                                   element[at - 1] == '\r');
    size_t next = at + std::strlen(name);
    while (next < element.size() && (element[next] == ' ' || element[next] == '\t')) ++next;
    if (!starts || next >= element.size() || element[next] != '=') continue;
    ++next;
    while (next < element.size() && (element[next] == ' ' || element[next] == '\t')) ++next;
    if (next >= element.size() || (element[next] != '"' && element[next] != '\'')) continue;
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    const size_t end = element.find(element[next], next + 1);
    if (end == std::string::npos) return {};
    return element.substr(next + 1, end - next - 1);
  }
  return {};
}

}  // namespace

std::optional<std::string> ManifestResource(const PeImage& image, unsigned id) {
  return ResourceBytes(image, kManifestType, id);
}

std::optional<std::string> ResourceBytes(const PeImage& image, unsigned resourceType, unsigned id) {
  IMAGE_DATA_DIRECTORY resources = image.Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
  if (resources.VirtualAddress == 0) return std::nullopt;
  const DWORD base = resources.VirtualAddress;
  // Type, then name, then language: three levels, the last pointing to the data's entry.
  std::optional<DWORD> type = Entry(image, base, 0, resourceType);
  if (!type || !(*type & kSubdirectory)) return std::nullopt;
  std::optional<DWORD> name = Entry(image, base, *type & ~kSubdirectory, id);
  if (!name || !(*name & kSubdirectory)) return std::nullopt;
  std::optional<DWORD> language = Entry(image, base, *name & ~kSubdirectory, 0);
  if (!language || (*language & kSubdirectory)) return std::nullopt;
  IMAGE_RESOURCE_DATA_ENTRY data{};
  const std::byte* at = image.At(base + *language, sizeof data);
  if (!at) return std::nullopt;
  std::memcpy(&data, at, sizeof data);
  if (data.Size > kMostManifest) return std::nullopt;
  const std::byte* bytes = image.At(data.OffsetToData, data.Size);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes), data.Size);
}

std::vector<std::string> DependentAssemblies(const std::string& manifest) {
  std::vector<std::string> assemblies;
  // Each <dependentAssembly> holds one <assemblyIdentity .../>; a namespace prefix may stand
  // before either name.
  for (size_t at = manifest.find("dependentAssembly"); at != std::string::npos;
       at = manifest.find("dependentAssembly", at + 1)) {
    // A closing tag without a prefix has a slash before the name and is passed over.
    if (at == 0 || (manifest[at - 1] != '<' && manifest[at - 1] != ':')) continue;
    const size_t identity = manifest.find("assemblyIdentity", at);
    if (identity == std::string::npos) break;
    const size_t end = manifest.find('>', identity);
    const std::string element = manifest.substr(identity, end == std::string::npos ? std::string::npos : end - identity);
    std::string text = Attribute(element, "name");
    for (const char* detail : {"version", "processorArchitecture"}) {
      std::string value = Attribute(element, detail);
      if (!value.empty()) text += " " + value;
    }
    if (!text.empty()) assemblies.push_back(text);
    at = identity;
  }
  return assemblies;
}

