/*
 * Opens HKEY_CLASSES_ROOT\CLSID in one registry view and hands the subkeys whose names parse as
 * braced CLSIDs to the caller's function; other names are skipped without affecting the result.
 */
#include "discovery/class_keys.h"

#include "common/guid_text.h"
#include "common/scoped.h"
#include "discovery/subkey_names.h"

bool ForEachClassKey(RegistryView view,
                     const std::function<void(HKEY classes, const wchar_t* name, const CLSID& clsid)>& visit) {
  RegKey root;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ | ViewAccess(view), root.Put()) != ERROR_SUCCESS)
    return false;
  for (const std::wstring& name : SubkeyNames(root.Get())) {
    CLSID clsid{};
    if (ParseBracedClsid(name, &clsid)) visit(root.Get(), name.c_str(), clsid);
  }
  return true;
}
