/*
 * Answers registry questions about COM classes: whether a CLSID is registered, which class a
 * ProgID leads to and which classes name a given server file. Questions about one hive open
 * Software\Classes below its root, while IsClassRegistered asks the merged HKEY_CLASSES_ROOT. The
 * file lookup reads the server of each class key in the view and compares full paths. Nothing is
 * cached, so each call reads the registry anew.
 */
#include "discovery/class_lookup.h"

#include <cwchar>

#include "common/guid_text.h"
#include "common/scoped.h"
#include "discovery/class_keys.h"
#include "discovery/class_registration.h"

namespace {

// Bounds the walk, so that CurVer keys naming each other in a circle (A to B to A) still end.
constexpr int kCurVerHops = 8;

std::wstring ClsidKey(const CLSID& clsid) {
  // A braced GUID takes 38 characters and a terminator, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  return std::wstring(L"CLSID\\") + text;
}

std::optional<std::wstring> DefaultText(HKEY key) {
  wchar_t text[256] = {};
  // The last wchar_t is kept out of the size, so the zeroed array stays terminated even if the
  // stored value isn't. A value over 510 bytes fails the read and counts as none.
  DWORD size = sizeof text - sizeof(wchar_t), type = REG_NONE;
  if (RegQueryValueExW(key, L"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  return std::wstring(text);
}

// A ProgID's key: without a view flag (a 64-bit process under Wine doesn't find it with
// KEY_WOW64_32KEY), the machine's classes first.
bool OpenProgIdKey(const std::wstring& path, RegKey& key) {
  for (ClassHive hive : {ClassHive::Machine, ClassHive::User})
    if (RegOpenKeyExW(HiveRoot(hive), (L"Software\\Classes\\" + path).c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS)
      return true;
  return false;
}

}  // namespace

HKEY HiveRoot(ClassHive hive) { return hive == ClassHive::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

const char* HiveName(ClassHive hive) {
  return hive == ClassHive::Machine ? "HKLM\\Software\\Classes" : "HKCU\\Software\\Classes";
}

bool OpenInHive(ClassHive hive, const std::wstring& path, RegistryView view, HKEY* key) {
  return RegOpenKeyExW(HiveRoot(hive), (L"Software\\Classes\\" + path).c_str(), 0, KEY_READ | ViewAccess(view), key) ==
         ERROR_SUCCESS;
}

bool IsClassRegistered(const CLSID& clsid, RegistryView view) {
  RegKey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, ClsidKey(clsid).c_str(), 0, KEY_READ | ViewAccess(view), key.Put()) ==
         ERROR_SUCCESS;
}

bool IsClassInHive(const CLSID& clsid, ClassHive hive, RegistryView view) {
  RegKey key;
  return OpenInHive(hive, ClsidKey(clsid), view, key.Put());
}

std::optional<CLSID> ClassOfProgId(const std::wstring& progId) {
  // A backslash would turn the name into a path to some deeper key.
  if (progId.empty() || progId.find(L'\\') != std::wstring::npos) return std::nullopt;
  std::wstring name = progId;
  for (int hop = 0; hop < kCurVerHops; ++hop) {
    RegKey curVer;
    if (!OpenProgIdKey(name + L"\\CurVer", curVer)) break;
    std::optional<std::wstring> current = DefaultText(curVer.Get());
    // A missing, empty or self-naming CurVer ends the chain, and the name reached so far is the
    // one looked up.
    if (!current || current->empty() || _wcsicmp(current->c_str(), name.c_str()) == 0) break;
    name = *current;
  }
  RegKey named;
  if (!OpenProgIdKey(name + L"\\CLSID", named)) return std::nullopt;
  std::optional<std::wstring> text = DefaultText(named.Get());
  CLSID clsid{};
  if (!text || !ParseBracedClsid(*text, &clsid)) return std::nullopt;
  return clsid;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH] = {};
  // When the buffer is too small, the result is the size needed, not a length written, so only
  // values below MAX_PATH describe text in full.
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

std::vector<CLSID> ClassesServedBy(const std::wstring& path, RegistryView view) {
  std::vector<CLSID> classes;
  const std::wstring wanted = FullPath(path);
  ForEachClassKey(view, [&](HKEY, const wchar_t*, const CLSID& clsid) {
    ClassRegistration server = ReadClassServer(clsid, view);
    // Without the empty check, an empty path asked for would match the classes that have no loader
    // path.
    if (!server.loaderPath.empty() && _wcsicmp(FullPath(server.loaderPath).c_str(), wanted.c_str()) == 0)
      classes.push_back(clsid);
  });
  return classes;
}
