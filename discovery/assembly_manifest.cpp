#include "discovery/assembly_manifest.h"

#include <windows.h>

#include "common/scoped.h"

namespace {

std::string Value(const XmlElement& element, const char* name, bool* present = nullptr) {
  const XmlAttribute* attribute = element.Attribute(name);
  if (present) *present = attribute != nullptr;
  return attribute ? attribute->value : std::string();
}

// Elements of the assembly namespace are what the platform reads; others are extensions.
bool Is(const XmlElement& element, const char* localName) {
  return element.localName == localName && (element.namespaceUri == kAssemblyNamespace || element.namespaceUri.empty());
}

ManifestIdentity Identity(const XmlElement& element) {
  ManifestIdentity identity;
  identity.present = true;
  identity.type = Value(element, "type");
  identity.name = Value(element, "name");
  identity.version = Value(element, "version");
  identity.processorArchitecture = Value(element, "processorArchitecture", &identity.hasArchitecture);
  identity.line = element.line;
  return identity;
}

ManifestComClass ComClass(const XmlElement& element) {
  ManifestComClass added;
  added.clsid = Value(element, "clsid", &added.hasClsid);
  added.threadingModel = Value(element, "threadingModel", &added.hasThreadingModel);
  added.tlbid = Value(element, "tlbid");
  added.description = Value(element, "description");
  if (const XmlAttribute* progId = element.Attribute("progid")) added.progIds.push_back(progId->value);
  for (const char* misc : {"miscStatus", "miscStatusContent", "miscStatusThumbnail", "miscStatusIcon", "miscStatusDocPrint"})
    if (const XmlAttribute* attribute = element.Attribute(misc)) added.miscStatus.emplace_back(misc, attribute->value);
  for (const auto& child : element.children)
    if (Is(*child, "progid")) added.progIds.push_back(child->text);
  added.line = element.line;
  return added;
}

void ReadFile(const XmlElement& element, ManifestDocument& document) {
  ManifestFileEntry file;
  file.name = Value(element, "name", &file.hasName);
  file.line = element.line;
  for (const auto& child : element.children) {
    if (Is(*child, "comClass")) {
      file.classes.push_back(ComClass(*child));
    } else if (Is(*child, "typelib")) {
      ManifestTypeLib library;
      library.tlbid = Value(*child, "tlbid");
      library.version = Value(*child, "version");
      library.helpDir = Value(*child, "helpdir", &library.hasHelpDir);
      library.flags = Value(*child, "flags");
      library.line = child->line;
      file.typeLibraries.push_back(std::move(library));
    } else if (Is(*child, "comInterfaceProxyStub")) {
      if (const XmlAttribute* tlbid = child->Attribute("tlbid"))
        document.interfaceTlbids.push_back({"comInterfaceProxyStub", tlbid->value, child->line});
    }
  }
  document.files.push_back(std::move(file));
}

}  // namespace

ManifestDocument ReadManifest(const std::string& bytes) {
  ManifestDocument document;
  document.xml = ReadXml(bytes);
  const XmlElement* root = document.xml.root.get();
  if (!root) return document;
  document.rootName = root->localName;
  document.rootNamespace = root->namespaceUri;
  document.manifestVersion = Value(*root, "manifestVersion");
  document.rootLine = root->line;
  for (const auto& child : root->children) {
    if (Is(*child, "assemblyIdentity") && !document.identity.present) {
      document.identity = Identity(*child);
    } else if (Is(*child, "file")) {
      ReadFile(*child, document);
    } else if (Is(*child, "comInterfaceExternalProxyStub")) {
      if (const XmlAttribute* tlbid = child->Attribute("tlbid"))
        document.interfaceTlbids.push_back({"comInterfaceExternalProxyStub", tlbid->value, child->line});
    } else if (Is(*child, "dependency")) {
      for (const auto& dependent : child->children) {
        if (!Is(*dependent, "dependentAssembly")) continue;
        for (const auto& identity : dependent->children)
          if (Is(*identity, "assemblyIdentity")) document.dependencies.push_back(Identity(*identity));
      }
    }
  }
  return document;
}

std::vector<std::string> DeclaredClasses(const std::string& manifest) {
  std::vector<std::string> classes;
  for (const ManifestFileEntry& file : ReadManifest(manifest).files)
    for (const ManifestComClass& comClass : file.classes)
      if (comClass.hasClsid && !comClass.clsid.empty()) classes.push_back(comClass.clsid);
  return classes;
}

std::optional<std::string> ReadSmallFile(const std::wstring& path, size_t limit) {
  KernelHandle file(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > limit)
    return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size()))
    return std::nullopt;
  return bytes;
}

bool IsAssemblyManifest(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  constexpr wchar_t kExtension[] = L".manifest";
  const size_t length = wcslen(kExtension);
  if (path.size() > length && _wcsicmp(path.c_str() + path.size() - length, kExtension) == 0) return true;
  std::optional<std::string> bytes = ReadSmallFile(path);
  if (!bytes) return false;
  // A PE file, a type library or anything else that is no text starts otherwise.
  if (bytes->rfind("MZ", 0) == 0) return false;
  XmlDocument xml = ReadXml(*bytes);
  if (xml.root) return xml.root->localName == "assembly";
  const std::string head = bytes->substr(0, 4096);
  return head.find("<assembly") != std::string::npos && head.find(kAssemblyNamespace) != std::string::npos;
}
