#include "discovery/doctor_class_key.h"

ClassInView ClassOfView(const CLSID& clsid, RegistryView view) {
  ClassInView target;
  target.clsid = clsid;
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  target.clsidText = text;
  target.view = view;
  return target;
}

// The key below the class key (the class key itself for null), or null.
HKEY OpenBelow(const ClassInView& target, const wchar_t* below, RegKey& key) {
  if (!target.hive) return nullptr;
  if (!target.key) {
    target.key = std::make_shared<RegKey>();
    OpenInHive(*target.hive, L"CLSID\\" + target.clsidText, target.view, target.key->Put());
  }
  if (!*target.key) return nullptr;
  if (!below) return target.key->Get();
  if (RegOpenKeyExW(target.key->Get(), below, 0, KEY_READ | ViewAccess(target.view), key.Put()) != ERROR_SUCCESS)
    return nullptr;
  return key.Get();
}

std::optional<std::wstring> ClassValue(const ClassInView& target, const wchar_t* below, const wchar_t* name,
                                       DWORD* type) {
  RegKey opened;
  HKEY key = OpenBelow(target, below, opened);
  if (!key) return std::nullopt;
  return KeyValue(key, name, type);
}

std::optional<std::wstring> KeyValue(HKEY key, const wchar_t* name, DWORD* type) {
  std::wstring text(1024, L'\0');
  DWORD kind = REG_NONE, size = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
  LONG status = RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(text.data()), &size);
  if (status == ERROR_MORE_DATA) {
    text.assign(size / sizeof(wchar_t) + 2, L'\0');
    size = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
    status = RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(text.data()), &size);
  }
  if (status != ERROR_SUCCESS) return std::nullopt;
  if (type) *type = kind;
  if (kind != REG_SZ && kind != REG_EXPAND_SZ) return std::wstring();
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

bool ClassKeyExists(const ClassInView& target, const wchar_t* below) {
  RegKey opened;
  return OpenBelow(target, below, opened) != nullptr;
}
