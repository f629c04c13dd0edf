#include "registration/past_redirection.h"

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

ULONGLONG Time(const FILETIME& time) { return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime; }

bool ReadCount(HKEY root, const wchar_t* path, REGSAM view, DWORD& subkeys, FILETIME& written) {
  RegKey key;
  if (RegOpenKeyExW(root, path, 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS) return false;
  return RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &written) == ERROR_SUCCESS;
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

std::wstring PlaceName(RegistryRoot root, const wchar_t* path, REGSAM view) {
  std::wstring name = root == RegistryRoot::ClassesRoot ? L"HKCR" : root == RegistryRoot::LocalMachine ? L"HKLM" : L"HKCU";
  if (*path) name += std::wstring(L"\\") + path;
  return name + (view == KEY_WOW64_32KEY ? L" (32-bit view)" : L" (64-bit view)");
}

}  // namespace

RegistryPlaces RegistryPlaces::Read() {
  RegistryPlaces places;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  places.start_ = Time(now);
  for (REGSAM view : kViews)
    for (const Watched& watched : kWatched) {
      Place place{watched.root, watched.capturedRoot, watched.path, view};
      ReadCount(watched.root, watched.path, view, place.subkeys, place.written);
      places.places_.push_back(place);
    }
  return places;
}

std::vector<CapturedKey> RegistryPlaces::TakeNewKeys(std::vector<std::wstring>* unclear) const {
  std::vector<CapturedKey> keys;
  for (const Place& place : places_) {
    DWORD subkeys = 0;
    FILETIME written{};
    if (!ReadCount(place.root, place.path, place.view, subkeys, written)) continue;
    if (subkeys == place.subkeys && Time(written) == Time(place.written)) continue;
    // The subkeys written since the reading: the new ones, and any older one written to.
    std::vector<std::wstring> since;
    {
      RegKey key;
      if (RegOpenKeyExW(place.root, place.path, 0, KEY_READ | place.view, key.Put()) != ERROR_SUCCESS) continue;
      wchar_t name[256];
      for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(std::size(name));
        FILETIME at{};
        if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, &at) != ERROR_SUCCESS) break;
        if (Time(at) >= start_) since.emplace_back(name, length);
      }
    }
    if (subkeys < place.subkeys || since.size() != subkeys - place.subkeys) {
      if (subkeys != place.subkeys || !since.empty()) unclear->push_back(PlaceName(place.capturedRoot, place.path, place.view));
      continue;
    }
    for (const std::wstring& name : since) {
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
