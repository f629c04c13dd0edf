#include "discovery/server_file.h"

#include <cwchar>

#include "common/fixed_buffer.h"
#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/text.h"

namespace {
constinit FixedBuffer<char, SERVER_PATH_SIZE> serverFile;
constinit FixedBuffer<wchar_t, SERVER_PATH_SIZE> serverFileWide;

// Reads the default value of the key into path; the empty text when there is none or when it
// breaks the loader's rule.
void ReadWidePath(HKEY key, wchar_t* path) {
  // One character more than the value may hold, so a value stored without its terminator still ends.
  wchar_t stored[SERVER_PATH_SIZE + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = SERVER_PATH_SIZE * sizeof(wchar_t);
  LONG read = RegQueryValueExW(key, L"", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
  if (read != ERROR_SUCCESS || !FitsServerPath(stored)) return;

  if (type == REG_EXPAND_SZ) {
    // The COM runtime expands such paths ("%SystemRoot%\System32\x.ocx"), and so do we.
    DWORD needed = ExpandEnvironmentStringsW(stored, path, SERVER_PATH_SIZE);
    if (needed == 0 || needed > SERVER_PATH_SIZE) path[0] = L'\0';
    path[SERVER_PATH_SIZE - 1] = L'\0';
  } else {
    std::wmemcpy(path, stored, std::wcslen(stored) + 1);
  }
}

}  // namespace

bool ReadServerPath(const CLSID& clsid, wchar_t* path) {
  path[0] = L'\0';
  // A CLSID without a text ("<none>") names no key.
  FixedBuffer<char, 260> keyName;
  FormatText(keyName, sizeof keyName, "%s%s%s", "CLSID\\", GuidText(clsid).c_str(), "\\InprocServer32");

  RegKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) return false;
  ReadWidePath(key.Get(), path);
  return true;
}

std::optional<std::wstring> ServerPath(const CLSID& clsid) {
  FixedBuffer<wchar_t, SERVER_PATH_SIZE> path;
  if (!ReadServerPath(clsid, path)) return std::nullopt;
  return std::wstring(static_cast<const wchar_t*>(path));
}

ServerFile GetServerFileForms(const CLSID* clsid) {
  serverFile[0] = '\0';
  serverFileWide[0] = L'\0';
  if (!clsid || !ReadServerPath(*clsid, serverFileWide)) return {};
  NarrowInto(serverFile, SERVER_PATH_SIZE, serverFileWide);
  return {serverFileWide, serverFile};
}

const char* GetServerFile(const CLSID* clsid) { return GetServerFileForms(clsid).narrow; }
