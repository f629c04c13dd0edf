#include "support/registry_snapshot.h"

#include <windows.h>

#include "common/scoped.h"
#include "common/utf8.h"

namespace {

void ReadInto(HKEY key, const std::wstring& path, RegistrySnapshot& snapshot, REGSAM view) {
  std::string values;
  DWORD count = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                       nullptr, nullptr) == ERROR_SUCCESS) {
    std::wstring name(longestName + 1, L'\0');
    std::string data(longestData + 1, '\0');
    for (DWORD i = 0; i < count; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
      if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                        &size) != ERROR_SUCCESS)
        continue;
      values += WideToUtf8(name.substr(0, nameLength)) + "|" + std::to_string(type) + "|" + data.substr(0, size) + "\n";
    }
  }
  snapshot[path] = values;
  wchar_t child[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(std::size(child));
    if (RegEnumKeyExW(key, i, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    RegKey opened;
    if (RegOpenKeyExW(key, child, 0, KEY_READ | view, opened.Put()) == ERROR_SUCCESS)
      ReadInto(opened.Get(), path + L"\\" + std::wstring(child, length), snapshot, view);
  }
}

void ReadRoot(HKEY root, const wchar_t* name, const wchar_t* path, REGSAM view, RegistrySnapshot& snapshot) {
  RegKey key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS)
    ReadInto(key.Get(), std::wstring(name) + L"\\" + path, snapshot, view);
}

}  // namespace

RegistrySnapshot TakeRegistrySnapshot() {
  RegistrySnapshot snapshot;
  ReadRoot(HKEY_CURRENT_USER, L"HKCU", L"Software", 0, snapshot);
  ReadRoot(HKEY_LOCAL_MACHINE, L"HKLM64", L"Software", KEY_WOW64_64KEY, snapshot);
  ReadRoot(HKEY_LOCAL_MACHINE, L"HKLM32", L"Software", KEY_WOW64_32KEY, snapshot);
  return snapshot;
}

std::vector<std::string> SnapshotDifferences(const RegistrySnapshot& before, const RegistrySnapshot& after,
                                             size_t limit) {
  std::vector<std::string> lines;
  auto add = [&](const char* what, const std::wstring& key) {
    if (lines.size() < limit) lines.push_back(std::string(what) + " " + WideToUtf8(key));
  };
  for (const auto& [key, values] : before) {
    auto found = after.find(key);
    if (found == after.end())
      add("removed", key);
    else if (found->second != values)
      add("changed", key);
  }
  for (const auto& [key, values] : after)
    if (!before.count(key)) add("added", key);
  return lines;
}
