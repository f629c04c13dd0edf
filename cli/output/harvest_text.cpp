#include <windows.h>

#include <cstdio>

#include "cli/output/harvest_forms.h"
#include "cli/output/harvest_keys.h"
#include "registration/harvest_capture.h"

namespace {

std::string U(const std::wstring& text) { return WideToUtf8(text); }

std::string Shown(const CapturedValue& value) {
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::string text = "\"";
      for (char c : U(ValueText(value))) text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n")
                                                 : c == '\0' ? std::string("\\0") : std::string(1, c);
      return text + "\"";
    }
    case REG_DWORD:
      if (value.data.size() == 4) {
        const unsigned long number =
            value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<unsigned long>(value.data[3]) << 24;
        char text[32];
        std::snprintf(text, sizeof text, "0x%08lx (%lu)", number, number);
        return text;
      }
      break;
    case REG_MULTI_SZ: {
      std::wstring all(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / 2);
      std::string text = "[";
      for (size_t start = 0; start < all.size();) {
        size_t end = all.find(L'\0', start);
        if (end == std::wstring::npos) end = all.size();
        if (end == start) break;
        text += (text.size() > 1 ? ", \"" : "\"") + U(all.substr(start, end - start)) + "\"";
        start = end + 1;
      }
      return text + "]";
    }
  }
  std::string hex;
  for (BYTE byte : value.data) {
    char digits[4];
    std::snprintf(digits, sizeof digits, hex.empty() ? "%02x" : " %02x", byte);
    hex += digits;
  }
  return hex.empty() ? "(no data)" : hex;
}

void Field(std::string& text, const char* name, const std::wstring& value) {
  if (!value.empty()) text += std::string("    ") + name + ": " + U(value) + "\r\n";
}

}  // namespace

std::string HarvestText(const CapturedRegistration& registration, const RegistrationSummary& summary) {
  std::string text = U(registration.file) + " (" + MachineName(registration.machine) + "): DllRegisterServer returned " +
                     ResultText(registration.result) + (registration.complete ? "" : ", incomplete") + "\r\n";
  std::optional<RegistryRoot> root;
  for (const CapturedKey& key : registration.keys) {
    if (root != key.root) {
      root = key.root;
      text += "\r\n" + U(RootName(key.root)) + "\r\n";
    }
    text += "  " + (key.path.empty() ? std::string("(the root itself)") : U(key.path)) + "\r\n";
    for (const CapturedValue& value : key.values)
      text += "    " + (value.name.empty() ? std::string("@") : U(value.name)) + " " + RegistryTypeName(value.type) +
              " " + Shown(value) + "\r\n";
  }
  if (registration.keys.empty()) text += "\r\nno keys written\r\n";

  if (!summary.alsoWritten.empty()) {
    text += "\r\nalso written (outside the class registration; in --reg and --wix with --all)\r\n";
    for (const CapturedKey& key : summary.alsoWritten) text += "  " + U(RootName(key.root)) + "\\" + U(key.path) + "\r\n";
  }
  if (!summary.classes.empty()) text += "\r\nclasses\r\n";
  for (const RegisteredClass& c : summary.classes) {
    text += "  " + U(c.clsid) + (c.name.empty() ? "" : " " + U(c.name)) + "\r\n";
    Field(text, "server", c.server);
    Field(text, "ThreadingModel", c.threadingModel);
    Field(text, "ProgID", c.progId);
    Field(text, "version-independent ProgID", c.versionIndependentProgId);
    if (c.control) text += "    Control\r\n";
    for (const auto& [aspect, status] : c.miscStatus)
      text += "    MiscStatus" + (aspect.empty() ? std::string() : " " + U(aspect)) + ": " + std::to_string(status) + "\r\n";
    Field(text, "TypeLib", c.typeLib);
    Field(text, "Version", c.version);
    for (const std::wstring& category : c.categories) text += "    category: " + U(category) + "\r\n";
  }
  if (!summary.typeLibraries.empty()) text += "\r\ntype libraries\r\n";
  for (const RegisteredTypeLibrary& library : summary.typeLibraries) {
    text += "  " + U(library.libid) + " " + U(library.version) + (library.name.empty() ? "" : " " + U(library.name)) +
            "\r\n";
    Field(text, "locale", library.locale);
    Field(text, "win32", library.win32);
    Field(text, "win64", library.win64);
    Field(text, "FLAGS", library.flags);
    Field(text, "HELPDIR", library.helpDir);
  }
  if (!summary.interfaces.empty()) text += "\r\ninterfaces\r\n";
  for (const RegisteredInterface& entry : summary.interfaces) {
    text += "  " + U(entry.iid) + (entry.name.empty() ? "" : " " + U(entry.name)) + "\r\n";
    Field(text, "ProxyStubClsid32", entry.proxyStubClsid32);
    Field(text, "TypeLib", entry.typeLib + (entry.typeLibVersion.empty() ? L"" : L" " + entry.typeLibVersion));
  }
  return text;
}
