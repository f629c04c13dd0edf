#include <windows.h>

#include <cstdio>

#include "cli/output/harvest_forms.h"
#include "cli/output/harvest_keys.h"
#include "registration/harvest_capture.h"

namespace {

std::string Xml(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\r': escaped += "&#13;"; break;
      case '\n': escaped += "&#10;"; break;
      case '\t': escaped += "&#9;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// A value's text as WiX's formatted strings read it: the server's path as [#FileId], its folder
// (with the backslash after it) as [INSTALLFOLDER], literal brackets escaped.
std::string Formatted(const std::wstring& text, const CapturedRegistration& registration, const std::string& fileId) {
  auto literal = [](std::wstring_view piece) {
    std::string out;
    for (wchar_t c : piece) out += c == L'[' ? "[\\[]" : c == L']' ? "[\\]]" : WideToUtf8(std::wstring(1, c));
    return out;
  };
  std::string out;
  size_t from = 0;
  for (const PathPiece& piece : FindServerPaths(text, registration)) {
    out += literal(std::wstring_view(text).substr(from, piece.at - from));
    out += piece.folder ? "[INSTALLFOLDER]" : "[#" + fileId + "]";
    from = piece.at + piece.length;
  }
  return Xml(out + literal(std::wstring_view(text).substr(from)));
}

// Text for inside a comment, which can't hold "--".
std::string CommentText(std::string text) {
  for (size_t at; (at = text.find("--")) != std::string::npos;) text.replace(at, 2, "- -");
  return Xml(text);
}

const char* WixRoot(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return "HKCR";
    case RegistryRoot::LocalMachine: return "HKLM";
    case RegistryRoot::CurrentUser: return "HKCU";
    case RegistryRoot::Users: return "HKU";
  }
  return "HKCR";
}

std::vector<std::wstring> MultiStrings(const CapturedValue& value) {
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()), value.data.size() / 2);
  std::vector<std::wstring> strings;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    if (end == start) break;  // the list's terminator
    strings.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return strings;
}

}  // namespace

std::string WixIdOf(const std::wstring& file, const char* prefix) {
  const std::string name = WideToUtf8(file.substr(file.find_last_of(L"\\/") + 1));
  std::string id = prefix;
  for (char c : name) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    id += fits ? c : '_';
    if (id.size() >= 72) break;  // WiX's longest identifier
  }
  return id;
}

std::string HarvestWix(const CapturedRegistration& registration, const HarvestWriting& writing,
                       std::vector<std::string>& warnings) {
  const std::string fileId = WixIdOf(registration.file, "HarvestFile_");
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  xml += "<Wix xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">\r\n  <Fragment>\r\n";
  if (!registration.complete)
    xml += "    <!-- incomplete: DllRegisterServer failed with " + ResultText(registration.result) +
           " after writing these keys -->\r\n";
  xml += "    <ComponentGroup Id=\"" + WixIdOf(registration.file, "Harvest_") + "\">\r\n";
  xml += "      <Component Id=\"" + WixIdOf(registration.file, "HarvestComponent_") + "\" Directory=\"INSTALLFOLDER\"";
  if (registration.machine == IMAGE_FILE_MACHINE_I386) xml += " Bitness=\"always32\"";
  xml += ">\r\n";
  xml += "        <File Id=\"" + fileId + "\" Source=\"" + Xml(WideToUtf8(registration.file)) + "\" KeyPath=\"yes\" />\r\n";
  for (const CapturedKey& key : KeysToWrite(registration, writing)) {
    const std::string place = std::string("Root=\"") + WixRoot(key.root) + "\" Key=\"" + Xml(WideToUtf8(key.path)) + "\"";
    if (key.values.empty()) {
      xml += "        <RegistryKey " + place + " ForceCreateOnInstall=\"yes\" />\r\n";
      continue;
    }
    for (const CapturedValue& value : key.values) {
      std::string attributes = place;
      if (!value.name.empty()) attributes += " Name=\"" + Xml(WideToUtf8(value.name)) + "\"";
      switch (value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
          xml += "        <RegistryValue " + attributes + " Type=\"" + (value.type == REG_SZ ? "string" : "expandable") +
                 "\" Value=\"" + Formatted(ValueText(value), registration, fileId) + "\" />\r\n";
          continue;
        case REG_DWORD:
          if (value.data.size() == 4) {
            const unsigned long number =
                value.data[0] | value.data[1] << 8 | value.data[2] << 16 | static_cast<unsigned long>(value.data[3]) << 24;
            // WiX's integer is a signed 32-bit number.
            xml += "        <RegistryValue " + attributes + " Type=\"integer\" Value=\"" +
                   std::to_string(static_cast<long>(static_cast<int>(number))) + "\" />\r\n";
            continue;
          }
          break;
        case REG_MULTI_SZ:
          xml += "        <RegistryValue " + attributes + " Type=\"multiString\">\r\n";
          for (const std::wstring& text : MultiStrings(value))
            xml += "          <MultiStringValue Value=\"" + Formatted(text, registration, fileId) + "\" />\r\n";
          xml += "        </RegistryValue>\r\n";
          continue;
        case REG_BINARY: {
          std::string hex;
          for (BYTE byte : value.data) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", byte);
            hex += digits;
          }
          xml += "        <RegistryValue " + attributes + " Type=\"binary\" Value=\"" + hex + "\" />\r\n";
          continue;
        }
      }
      const std::string where = WideToUtf8(std::wstring(RootName(key.root)) + L"\\" + key.path) + " " +
                                (value.name.empty() ? std::string("(default)") : WideToUtf8(value.name));
      warnings.push_back(where + ": a " + RegistryTypeName(value.type) + " value, which WiX can't write, is left out");
      xml += "        <!-- left out: " + CommentText(where) + ", a " + RegistryTypeName(value.type) + " value -->\r\n";
    }
  }
  xml += "      </Component>\r\n    </ComponentGroup>\r\n  </Fragment>\r\n</Wix>\r\n";
  return xml;
}
