#include "registration/past_redirection.h"

#include <algorithm>

#include "common/scoped.h"

namespace {

struct Watched {
  HKEY root;
  RegistryRoot capturedRoot;
  const wchar_t* path;
};
const Watched kWatched[] = {
    {HKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot, L""},
    {HKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot, L"CLSID"},
    {HKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot, L"Interface"},
    {HKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot, L"TypeLib"},
    {HKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot, L"AppID"},
    {HKEY_CLASSES_ROOT, RegistryRoot::ClassesRoot, L"Component Categories"},
    {HKEY_LOCAL_MACHINE, RegistryRoot::LocalMachine, L"Software"},
    {HKEY_CURRENT_USER, RegistryRoot::CurrentUser, L"Software"},
    {HKEY_CURRENT_USER, RegistryRoot::CurrentUser, L"Software\\Classes"},
    {HKEY_CURRENT_USER, RegistryRoot::CurrentUser, L"Software\\Classes\\CLSID"},
};
constexpr REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

bool ReadCount(HKEY root, const wchar_t* path, REGSAM view, DWORD& subkeys, FILETIME& written) {
  RegKey key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS) return false;
  return RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &written) == ERROR_SUCCESS;
}

std::vector<std::wstring> SubkeyNames(HKEY root, const wchar_t* path, REGSAM view) {
  std::vector<std::wstring> names;
  RegKey key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS) return names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(std::size(name));
    if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ReadWhole(HKEY key, RegistryRoot root, const std::wstring& path, REGSAM view, std::vector<CapturedKey>& keys) {
  CapturedKey captured{root, path, {}};
  DWORD count = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                       nullptr, nullptr) == ERROR_SUCCESS) {
    std::wstring name(longestName + 1, L'\0');
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0; i < count; ++i) {
      DWORD nameLength = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
      if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
        captured.values.push_back({name.substr(0, nameLength), type, {data.begin(), data.begin() + size}});
    }
  }
  keys.push_back(std::move(captured));
  wchar_t child[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(std::size(child));
    if (RegEnumKeyExW(key, i, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    RegKey opened;
    if (RegOpenKeyExW(key, child, 0, KEY_READ | view, opened.Put()) == ERROR_SUCCESS)
      ReadWhole(opened.Get(), root, path + L"\\" + std::wstring(child, length), view, keys);
  }
}

}  // namespace

RegistryNames RegistryNames::Read() {
  RegistryNames names;
  for (REGSAM view : kViews)
    for (const Watched& watched : kWatched) {
      Place place{watched.root, watched.capturedRoot, watched.path, view, view == kOwnView, {}, 0, {}};
      if (place.own)
        ReadCount(watched.root, watched.path, view, place.subkeys, place.written);
      else
        place.names = SubkeyNames(watched.root, watched.path, view);
      names.places_.push_back(std::move(place));
    }
  return names;
}

std::vector<CapturedKey> RegistryNames::TakeNewKeys() const {
  std::vector<CapturedKey> keys;
  for (const Place& place : places_) {
    if (place.own) continue;
    for (const std::wstring& name : SubkeyNames(place.root, place.path, place.view)) {
      if (std::binary_search(place.names.begin(), place.names.end(), name)) continue;
      const std::wstring path = *place.path ? std::wstring(place.path) + L"\\" + name : name;
      RegKey key;
      if (RegOpenKeyExW(place.root, path.c_str(), 0, KEY_READ | DELETE | place.view, key.Put()) != ERROR_SUCCESS)
        continue;
      ReadWhole(key.Get(), place.capturedRoot, path, place.view, keys);
      RegDeleteTreeW(key.Get(), nullptr);
      key.Reset();
      RegDeleteKeyExW(place.root, path.c_str(), place.view, 0);
    }
  }
  return keys;
}

std::vector<std::wstring> RegistryNames::ChangedOwnPlaces() const {
  std::vector<std::wstring> changed;
  for (const Place& place : places_) {
    if (!place.own) continue;
    DWORD subkeys = 0;
    FILETIME written{};
    ReadCount(place.root, place.path, place.view, subkeys, written);
    if (subkeys != place.subkeys)
      changed.push_back(std::wstring(place.capturedRoot == RegistryRoot::ClassesRoot    ? L"HKCR"
                                     : place.capturedRoot == RegistryRoot::LocalMachine ? L"HKLM"
                                                                                        : L"HKCU") +
                        (*place.path ? std::wstring(L"\\") + place.path : std::wstring()));
  }
  return changed;
}
