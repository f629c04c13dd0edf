#include "discovery/class_registration.h"

#include <cwchar>

#include "common/scoped.h"
#include "common/text.h"
#include "discovery/class_keys.h"
#include "discovery/server_path.h"

namespace {

constexpr wchar_t kCatidControl[] = L"{40FC6ED4-2438-11CF-A3DB-080036F12502}";
constexpr wchar_t kSafeForScripting[] = L"{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
constexpr wchar_t kSafeForInitializing[] = L"{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
constexpr DWORD kKillBit = 0x400;

std::wstring ClsidText(const CLSID& clsid) {
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return text;
}

bool Open(HKEY parent, const std::wstring& path, RegistryView view, RegKey& key) {
  return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | ViewAccess(view), key.Put()) == ERROR_SUCCESS;
}

bool Exists(HKEY parent, const std::wstring& path, RegistryView view) {
  RegKey key;
  return Open(parent, path, view, key);
}

// A text value of the key; none when it is missing or no text. Most values fit the first
// read, and every call of the registry counts when thousands of classes are read.
std::optional<std::wstring> ReadText(HKEY key, const wchar_t* name, DWORD* type = nullptr) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD kind = REG_NONE;
    DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));  // room for a terminator of our own
    LONG status = RegQueryValueExW(key, name, nullptr, &kind, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (status == ERROR_MORE_DATA) {
      buffer.assign(size / sizeof(wchar_t) + 2, L'\0');
      continue;
    }
    if (status != ERROR_SUCCESS || (kind != REG_SZ && kind != REG_EXPAND_SZ)) return std::nullopt;
    buffer[size / sizeof(wchar_t)] = L'\0';
    buffer.resize(std::wcslen(buffer.c_str()));
    if (type) *type = kind;
    return buffer;
  }
}

bool IsEqualText(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// The server key's path, read from the key that parent and path name; false without the key.
bool ReadServerPath(HKEY parent, const std::wstring& path, RegistryView view, ClassRegistration& registration,
                    RegKey& server) {
  if (!Open(parent, path, view, server)) return false;
  registration.hasServerKey = true;
  DWORD type = REG_SZ;
  if (std::optional<std::wstring> stored = ReadText(server.Get(), L"", &type)) {
    registration.stored = *stored;
    registration.expanded = type == REG_EXPAND_SZ ? ExpandForView(*stored, view) : *stored;
    if (FitsServerPath(*stored) && FitsServerPath(registration.expanded))
      registration.loaderPath = FileOfView(registration.expanded, view);
  }
  return true;
}

void ReadServer(HKEY classKey, RegistryView view, ClassRegistration& registration) {
  RegKey server;
  if (ReadServerPath(classKey, L"InprocServer32", view, registration, server))
    registration.threadingModel = ReadText(server.Get(), L"ThreadingModel");
}

void ReadProgId(HKEY classKey, const std::wstring& clsidText, RegistryView view, ClassRegistration& registration) {
  RegKey progIdKey;
  if (!Open(classKey, L"ProgID", view, progIdKey)) return;
  registration.progId = ReadText(progIdKey.Get(), L"");
  if (!registration.progId || registration.progId->empty()) return;
  // ProgID keys are shared by both views, though a registry may keep one in a view alone.
  RegKey named;
  const std::wstring back = *registration.progId + L"\\CLSID";
  if (!Open(HKEY_CLASSES_ROOT, back, view, named) &&
      RegOpenKeyExW(HKEY_CLASSES_ROOT, back.c_str(), 0, KEY_READ, named.Put()) != ERROR_SUCCESS)
    return;
  std::optional<std::wstring> namedClass = ReadText(named.Get(), L"");
  registration.progIdMatches = namedClass && IsEqualText(*namedClass, clsidText);
}

bool HasKillBit(const std::wstring& clsidText, RegistryView view) {
  RegKey key;
  if (!Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\" + clsidText, view, key))
    return false;
  DWORD flags = 0, size = sizeof flags, type = REG_NONE;
  if (RegQueryValueExW(key.Get(), L"Compatibility Flags", nullptr, &type, reinterpret_cast<BYTE*>(&flags), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return false;
  return (flags & kKillBit) != 0;
}

}  // namespace

ClassRegistration ReadClassServer(const CLSID& clsid, RegistryView view) {
  // The server key opened in one call: sweeps read it for every control, and each call of the
  // registry counts.
  ClassRegistration registration;
  RegKey server;
  ReadServerPath(HKEY_CLASSES_ROOT, L"CLSID\\" + ClsidText(clsid) + L"\\InprocServer32", view, registration, server);
  return registration;
}

ClassRegistration ReadClassRegistration(const CLSID& clsid, RegistryView view) {
  ClassRegistration registration;
  const std::wstring clsidText = ClsidText(clsid);
  RegKey classKey;
  if (!Open(HKEY_CLASSES_ROOT, L"CLSID\\" + clsidText, view, classKey)) {
    registration.name = NarrowText(nullptr);
    registration.wideName = L"<none>";
    return registration;
  }
  // The full user type name is the class key's default value.
  std::optional<std::wstring> name = ReadText(classKey.Get(), L"");
  registration.name = NarrowText(name ? name->c_str() : nullptr);
  registration.wideName = name ? *name : L"<none>";
  ReadServer(classKey.Get(), view, registration);
  ReadProgId(classKey.Get(), clsidText, view, registration);
  registration.killBit = HasKillBit(clsidText, view);
  const std::wstring implemented = L"Implemented Categories\\";
  registration.safeForScripting = Exists(classKey.Get(), implemented + kSafeForScripting, view);
  registration.safeForInitializing = Exists(classKey.Get(), implemented + kSafeForInitializing, view);
  return registration;
}

bool ReadControlClasses(RegistryView view, std::vector<CLSID>& classes) {
  classes.clear();
  return ForEachClassKey(view, [&](HKEY root, const wchar_t* name, const CLSID& clsid) {
    const std::wstring key = std::wstring(name) + L"\\";
    if (!Exists(root, key + L"Implemented Categories\\" + kCatidControl, view)) return;
    // A class that requires categories of its container is not listed when none are offered.
    RegKey required;
    DWORD requiredCount = 0;
    if (Open(root, key + L"Required Categories", view, required) &&
        RegQueryInfoKeyW(required.Get(), nullptr, nullptr, nullptr, &requiredCount, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        requiredCount > 0)
      return;
    classes.push_back(clsid);
  });
}
