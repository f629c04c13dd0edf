#pragma once
// Implemented in discovery/assembly_manifest.cpp.
#include <optional>
#include <string>
#include <vector>

#include "discovery/xml_reader.h"

// A side-by-side manifest (an assembly's or an application's) as the steps of doctor read it:
// the elements that registration-free activation uses, each with its line.
struct ManifestIdentity {
  bool present = false;
  std::string type, name, version, processorArchitecture;
  bool hasArchitecture = false;
  int line = 0;
};

struct ManifestComClass {
  bool hasClsid = false;
  std::string clsid, threadingModel, tlbid, description;
  bool hasThreadingModel = false;
  std::vector<std::string> progIds;  // the progid attribute first, then the nested <progid> elements
  std::vector<std::pair<std::string, std::string>> miscStatus;  // attribute, its words
  int line = 0;
};

struct ManifestTypeLib {
  std::string tlbid, version, helpDir, flags;
  bool hasHelpDir = false;
  int line = 0;
};

struct ManifestFileEntry {
  std::string name;
  bool hasName = false;
  std::vector<ManifestComClass> classes;
  std::vector<ManifestTypeLib> typeLibraries;
  int line = 0;
};

struct ManifestTlbidUse {
  std::string element, tlbid;  // comInterfaceExternalProxyStub's and comInterfaceProxyStub's
  int line = 0;
};

struct ManifestDocument {
  XmlDocument xml;  // xml.root null: not well-formed (xml.error says where)
  std::string rootName, rootNamespace, manifestVersion;
  int rootLine = 0;
  ManifestIdentity identity;
  std::vector<ManifestIdentity> dependencies;  // each dependentAssembly's assemblyIdentity
  std::vector<ManifestFileEntry> files;
  std::vector<ManifestTlbidUse> interfaceTlbids;
};

constexpr char kAssemblyNamespace[] = "urn:schemas-microsoft-com:asm.v1";

ManifestDocument ReadManifest(const std::string& bytes);

// The classes a manifest declares for registration-free activation: the clsid of each
// <comClass>, in its order.
std::vector<std::string> DeclaredClasses(const std::string& manifest);

// The bytes of a file, at most limit; none when it can't be read or is larger.
std::optional<std::string> ReadSmallFile(const std::wstring& path, size_t limit = 4u << 20);

// True when the file is a side-by-side manifest by its name (.manifest) or its content: XML
// whose root element is <assembly> (a manifest that is not well-formed still counts by name, or
// when the assembly namespace is found in its first kilobytes).
bool IsAssemblyManifest(const std::wstring& path);
