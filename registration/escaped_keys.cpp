#include "registration/escaped_keys.h"

#include <windows.h>

#include "common/scoped.h"
#include "common/utf8.h"

namespace {

constexpr REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
constexpr const wchar_t* kFolders[] = {L"CLSID", L"Interface", L"TypeLib", L""};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

std::set<std::wstring> SubkeyNames(const wchar_t* folder, REGSAM view) {
  std::set<std::wstring> names;
  RegKey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, folder, 0, KEY_ENUMERATE_SUB_KEYS | view, key.Put()) != ERROR_SUCCESS) return names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(std::size(name));
    const LONG read = RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (read == ERROR_NO_MORE_ITEMS) break;
    if (read == ERROR_SUCCESS) names.insert(Lower(std::wstring(name, length)));
  }
  return names;
}

}  // namespace

ClassesRootNames ReadClassesRootNames() {
  ClassesRootNames names;
  for (size_t v = 0; v < 2; ++v)
    for (size_t f = 0; f < 4; ++f) names.names[v][f] = SubkeyNames(kFolders[f], kViews[v]);
  return names;
}

std::vector<std::string> RemoveEscapedKeys(const ClassesRootNames& before, const RegistrationSummary& registration) {
  std::array<std::set<std::wstring>, 4> named;
  for (const RegisteredClass& c : registration.classes) {
    named[0].insert(Lower(c.clsid));
    for (const std::wstring* progId : {&c.progId, &c.versionIndependentProgId})
      if (!progId->empty()) named[3].insert(Lower(*progId));
  }
  for (const RegisteredInterface& i : registration.interfaces) named[1].insert(Lower(i.iid));
  for (const RegisteredTypeLibrary& l : registration.typeLibraries) named[2].insert(Lower(l.libid));
  std::vector<std::string> removed;
  const ClassesRootNames after = ReadClassesRootNames();
  for (size_t v = 0; v < 2; ++v) {
    for (size_t f = 0; f < 4; ++f) {
      for (const std::wstring& name : after.names[v][f]) {
        if (before.names[v][f].count(name) || !named[f].count(name)) continue;
        const std::wstring path = *kFolders[f] ? std::wstring(kFolders[f]) + L"\\" + name : name;
        RegKey key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS | kViews[v], key.Put()) != ERROR_SUCCESS) continue;
        const bool deleted = RegDeleteTreeW(key.Get(), nullptr) == ERROR_SUCCESS;
        key.Reset();
        if (deleted && RegDeleteKeyExW(HKEY_CLASSES_ROOT, path.c_str(), kViews[v], 0) == ERROR_SUCCESS)
          removed.push_back("HKCR\\" + WideToUtf8(path) + (v == 0 ? " (32-bit view)" : " (64-bit view)"));
      }
    }
  }
  return removed;
}
