#include "registration/registration_comparison.h"

#include <windows.h>

#include "common/scoped.h"
#include "common/utf8.h"
#include "registration/harvest_capture.h"

namespace {

bool Same(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

HKEY RootKey(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::Users: return HKEY_USERS;
  }
  return HKEY_CLASSES_ROOT;
}

bool OpenInView(const CapturedKey& key, RegistryView view, RegKey& opened) {
  const REGSAM access = KEY_READ | ViewAccess(view);
  if (RegOpenKeyExW(RootKey(key.root), key.path.c_str(), 0, access, opened.Put()) == ERROR_SUCCESS) return true;
  // A ProgID is one key for both views, which a 64-bit process finds only without the view's flag.
  return RegOpenKeyExW(RootKey(key.root), key.path.c_str(), 0, KEY_READ, opened.Put()) == ERROR_SUCCESS;
}

// How a line names a key: "ProgID Held.SelfReg.1" for a ProgID of HKCR, else its full name.
std::string KeyName(const CapturedKey& key) {
  static const wchar_t* const kClassFolders[] = {L"CLSID", L"TypeLib", L"Interface", L"AppID", L"Component Categories",
                                                 L"Wow6432Node", L"MIME", L"FileType"};
  if (key.root == RegistryRoot::ClassesRoot && key.path.find(L'\\') == std::wstring::npos && !key.path.empty() &&
      key.path[0] != L'.') {
    bool folder = false;
    for (const wchar_t* name : kClassFolders) folder |= Same(key.path, name);
    if (!folder) return "ProgID " + WideToUtf8(key.path);
  }
  return WideToUtf8(std::wstring(RootName(key.root)) + L"\\" + key.path);
}

std::string Shown(const CapturedValue& value) {
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) return "\"" + WideToUtf8(ValueText(value)) + "\"";
  if (value.type == REG_DWORD && value.data.size() == 4)
    return std::to_string(value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                          static_cast<unsigned long>(value.data[3]) << 24);
  return "a " + RegistryTypeName(value.type) + " of " + std::to_string(value.data.size()) + " bytes";
}

bool SameData(const CapturedValue& a, const CapturedValue& b) {
  if (a.type != b.type) return false;
  if (a.type == REG_SZ || a.type == REG_EXPAND_SZ) return Same(ValueText(a), ValueText(b));
  return a.data == b.data;
}

std::string ValueName(const CapturedValue& value) {
  return value.name.empty() ? std::string("the default value") : "the value " + WideToUtf8(value.name);
}

}  // namespace

std::vector<std::string> RegistrationDifferences(const CapturedRegistration& registration, RegistryView view) {
  std::vector<std::string> lines;
  std::vector<const CapturedKey*> missing;
  for (size_t i = 0; i < registration.keys.size(); ++i) {
    const CapturedKey& key = registration.keys[i];
    if (!IsClassRegistration(key)) continue;
    bool belowMissing = false;
    for (const CapturedKey* gone : missing)
      belowMissing |= gone->root == key.root && key.path.size() > gone->path.size() &&
                      key.path[gone->path.size()] == L'\\' && Same(key.path.substr(0, gone->path.size()), gone->path);
    if (belowMissing) continue;
    RegKey opened;
    if (!OpenInView(key, view, opened)) {
      missing.push_back(&key);
      lines.push_back("the server registers " + KeyName(key) + ", which the registry lacks");
      continue;
    }
    for (const CapturedValue& value : key.values) {
      DWORD type = 0, size = 0;
      const LONG sized = RegQueryValueExW(opened.Get(), value.name.c_str(), nullptr, &type, nullptr, &size);
      if (sized != ERROR_SUCCESS) {
        lines.push_back("the server registers " + ValueName(value) + " of " + KeyName(key) + " (" + Shown(value) +
                        "), which the registry lacks");
        continue;
      }
      CapturedValue held{value.name, type, std::vector<BYTE>(size)};
      if (RegQueryValueExW(opened.Get(), value.name.c_str(), nullptr, &type, held.data.data(), &size) != ERROR_SUCCESS)
        continue;
      held.data.resize(size);
      if (!SameData(value, held))
        lines.push_back("the server registers " + ValueName(value) + " of " + KeyName(key) + " as " + Shown(value) +
                        ", the registry holds " + Shown(held));
    }
  }
  return lines;
}
