// The manifest's text: what side_by_side_manifest.h's records hold, as the platform reads it.
#include "common/utf8.h"
#include "registration/side_by_side_manifest.h"

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default:
        // A control character has no place in XML 1.0, not even as a reference.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

std::string Attribute(const char* name, const std::wstring& value) {
  return std::string(" ") + name + "=\"" + Escaped(WideToUtf8(value)) + "\"";
}
std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + Escaped(value) + "\"";
}
// An attribute that is written only when it says something.
std::string Optional(const char* name, const std::wstring& value) { return value.empty() ? std::string() : Attribute(name, value); }

std::string Identity(const SideBySideManifest& manifest) {
  return "<assemblyIdentity" + Attribute("type", std::string("win32")) + Attribute("name", manifest.name) +
         Attribute("version", manifest.version) +
         (manifest.processorArchitecture.empty() ? std::string() : Attribute("processorArchitecture", manifest.processorArchitecture)) +
         "/>";
}

std::string Interface(const char* element, const ManifestInterface& stub) {
  return std::string("<") + element + Attribute("iid", stub.iid) + Optional("name", stub.name) + Optional("tlbid", stub.tlbid) +
         Optional("proxyStubClsid32", stub.proxyStubClsid32) + "/>";
}

}  // namespace

std::string ManifestXml(const SideBySideManifest& manifest) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  text += "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n";
  text += "  " + Identity(manifest) + "\r\n";
  for (const ManifestFile& file : manifest.files) {
    text += "  <file" + Attribute("name", file.name) + ">\r\n";
    for (const ManifestClass& added : file.classes) {
      text += "    <comClass" + Attribute("clsid", added.clsid) + Optional("threadingModel", added.threadingModel) +
              Optional("progid", added.progId) + Optional("tlbid", added.tlbid) + Optional("description", added.description);
      for (const auto& [attribute, words] : added.miscStatus) text += Attribute(attribute.c_str(), words);
      if (added.versionIndependentProgId.empty()) {
        text += "/>\r\n";
      } else {
        text += ">\r\n      <progid>" + Escaped(WideToUtf8(added.versionIndependentProgId)) + "</progid>\r\n    </comClass>\r\n";
      }
    }
    for (const ManifestTypeLibrary& library : file.typeLibraries)
      text += "    <typelib" + Attribute("tlbid", library.tlbid) + Attribute("version", library.version) +
              Attribute("helpdir", library.helpDir) + Optional("resourceid", library.resourceId) + (library.flags.empty() ? std::string() : Attribute("flags", library.flags)) +
              "/>\r\n";
    for (const ManifestInterface& stub : file.proxyStubs) text += "    " + Interface("comInterfaceProxyStub", stub) + "\r\n";
    text += "  </file>\r\n";
  }
  for (const ManifestInterface& stub : manifest.externalProxyStubs)
    text += "  " + Interface("comInterfaceExternalProxyStub", stub) + "\r\n";
  text += "</assembly>\r\n";
  return text;
}

std::string DependencyXml(const SideBySideManifest& manifest) {
  return "<dependency>\r\n  <dependentAssembly>\r\n    " + Identity(manifest) + "\r\n  </dependentAssembly>\r\n</dependency>\r\n";
}
