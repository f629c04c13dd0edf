#include "discovery/class_registration.h"

#include <vector>

#include "common/guid_text.h"
#include "common/scoped.h"

namespace {

// A text value of the key; false when there is none or it is no text.
bool ReadText(HKEY key, const wchar_t* name, std::wstring& text, DWORD* type = nullptr) {
  DWORD kind = REG_NONE, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &kind, nullptr, &size) != ERROR_SUCCESS) return false;
  if (kind != REG_SZ && kind != REG_EXPAND_SZ) return false;
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(buffer.data()), &read) != ERROR_SUCCESS)
    return false;
  buffer.back() = L'\0';
  text = buffer.data();
  if (type) *type = kind;
  return true;
}

std::wstring Expanded(const std::wstring& text) {
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::wstring expanded(needed, L'\0');
  DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
  if (written == 0 || written > needed) return text;
  expanded.resize(written - 1);
  return expanded;
}

}  // namespace

ServerRegistration ReadServerRegistration(const CLSID& clsid) {
  ServerRegistration server;
  std::string keyName = std::string("CLSID\\") + GuidText(clsid) + "\\InprocServer32";
  RegKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) return server;
  server.hasKey = true;
  DWORD type = REG_SZ;
  if (ReadText(key.Get(), L"", server.stored, &type))
    server.expanded = type == REG_EXPAND_SZ ? Expanded(server.stored) : server.stored;
  ReadText(key.Get(), L"ThreadingModel", server.threadingModel);
  return server;
}
