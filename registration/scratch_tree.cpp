#include "registration/scratch_tree.h"

#include <atomic>

namespace {

constexpr wchar_t kHarvestKey[] = L"Software\\ctrlscope\\harvest";
// The program's own keys above the scratch keys, deepest first: each goes when it is empty.
constexpr const wchar_t* kParents[] = {L"Software\\ctrlscope\\harvest", L"Software\\ctrlscope"};
constexpr ULONGLONG kDay100ns = 24ULL * 60 * 60 * 10000000;

std::wstring ScratchPath(const std::wstring& name) { return std::wstring(kHarvestKey) + L"\\" + name; }

void RemoveEmptyParents() {
  for (const wchar_t* parent : kParents) {
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, parent, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) continue;
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys != 0 || values != 0)
      return;
    key.Reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, parent);
  }
}

void ReadValues(HKEY key, CapturedKey& captured) {
  DWORD count = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::wstring name(longestName + 1, L'\0');
  std::vector<BYTE> data(longestData + 2);
  for (DWORD i = 0; i < count; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
      continue;
    captured.values.push_back({name.substr(0, nameLength), type, {data.begin(), data.begin() + dataSize}});
  }
}

void ReadKey(HKEY key, RegistryRoot root, const std::wstring& path, std::vector<CapturedKey>& keys) {
  CapturedKey captured{root, path, {}};
  ReadValues(key, captured);
  // The root itself is a key only when something was written into it.
  if (!path.empty() || !captured.values.empty()) keys.push_back(std::move(captured));
  wchar_t child[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(std::size(child));
    if (RegEnumKeyExW(key, i, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    RegKey opened;
    if (RegOpenKeyExW(key, child, 0, KEY_READ, opened.Put()) != ERROR_SUCCESS) continue;
    ReadKey(opened.Get(), root, path.empty() ? std::wstring(child, length) : path + L"\\" + std::wstring(child, length),
            keys);
  }
}

}  // namespace

std::wstring NewScratchName() {
  static std::atomic<unsigned> counter{0};
  wchar_t name[64];
  swprintf(name, std::size(name), L"%lu-%llx-%u", GetCurrentProcessId(), GetTickCount64(), counter++);
  return name;
}

LONG MakeScratchTree(const std::wstring& name, RegKey (&subkeys)[4]) {
  RegKey scratch;
  DWORD disposition = 0;
  LONG made = RegCreateKeyExW(HKEY_CURRENT_USER, ScratchPath(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, scratch.Put(), &disposition);
  if (made != ERROR_SUCCESS) return made;
  for (size_t i = 0; i < std::size(kScratchRoots); ++i) {
    made = RegCreateKeyExW(scratch.Get(), RootShortName(kScratchRoots[i]), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, subkeys[i].Put(), nullptr);
    if (made != ERROR_SUCCESS) return made;
  }
  return ERROR_SUCCESS;
}

std::vector<CapturedKey> ReadScratchTree(const std::wstring& name) {
  std::vector<CapturedKey> keys;
  for (RegistryRoot root : kScratchRoots) {
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (ScratchPath(name) + L"\\" + RootShortName(root)).c_str(), 0, KEY_READ,
                      key.Put()) == ERROR_SUCCESS)
      ReadKey(key.Get(), root, L"", keys);
  }
  return keys;
}

bool RemoveScratchKey(const std::wstring& name) {
  if (name.empty() || name.find(L'\\') != std::wstring::npos) return false;
  const LONG deleted = RegDeleteTreeW(HKEY_CURRENT_USER, ScratchPath(name).c_str());
  if (deleted == ERROR_SUCCESS) RegDeleteKeyW(HKEY_CURRENT_USER, ScratchPath(name).c_str());
  RemoveEmptyParents();
  RegKey left;
  return RegOpenKeyExW(HKEY_CURRENT_USER, ScratchPath(name).c_str(), 0, KEY_READ, left.Put()) != ERROR_SUCCESS;
}

unsigned RemoveStaleScratchKeys() {
  std::vector<std::wstring> stale;
  {
    RegKey harvest;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kHarvestKey, 0, KEY_READ, harvest.Put()) != ERROR_SUCCESS) return 0;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG current = (ULONGLONG{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    wchar_t child[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = static_cast<DWORD>(std::size(child));
      FILETIME written{};
      if (RegEnumKeyExW(harvest.Get(), i, child, &length, nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS) break;
      const ULONGLONG at = (ULONGLONG{written.dwHighDateTime} << 32) | written.dwLowDateTime;
      if (at + kDay100ns < current) stale.emplace_back(child, length);
    }
  }
  unsigned removed = 0;
  for (const std::wstring& name : stale) removed += RemoveScratchKey(name) ? 1 : 0;
  if (stale.empty()) RemoveEmptyParents();
  return removed;
}
