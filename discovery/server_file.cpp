#include "discovery/server_file.h"

#include <cwchar>

#include "common/fixed_buffer.h"
#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/text.h"

namespace {
constexpr DWORD SERVER_FILE_SIZE = 260;
constinit FixedBuffer<char, SERVER_FILE_SIZE> serverFile;
constinit FixedBuffer<wchar_t, SERVER_FILE_SIZE> serverFileWide;

// Reads the default value of the key into serverFileWide; the empty text when there is none or
// when it can't be held whole (a cut path would name another file).
void ReadWidePath(HKEY key) {
  // One character more than the value may hold, so a value stored without its terminator still ends.
  wchar_t stored[SERVER_FILE_SIZE + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = SERVER_FILE_SIZE * sizeof(wchar_t);
  LONG read = RegQueryValueExW(key, L"", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
  if (read != ERROR_SUCCESS || std::wcslen(stored) >= SERVER_FILE_SIZE) return;

  if (type == REG_EXPAND_SZ) {
    // The COM runtime expands such paths ("%SystemRoot%\System32\x.ocx"), and so do we.
    DWORD needed = ExpandEnvironmentStringsW(stored, serverFileWide, SERVER_FILE_SIZE);
    if (needed == 0 || needed > SERVER_FILE_SIZE) serverFileWide[0] = L'\0';
    serverFileWide[SERVER_FILE_SIZE - 1] = L'\0';
  } else {
    std::wmemcpy(serverFileWide, stored, std::wcslen(stored) + 1);
  }
}

}  // namespace

ServerFile GetServerFileForms(const CLSID* clsid) {
  serverFile[0] = '\0';
  serverFileWide[0] = L'\0';
  if (!clsid) return {};

  // A CLSID without a text ("<none>") names no key.
  FixedBuffer<char, 260> keyName;
  FormatText(keyName, sizeof keyName, "%s%s%s", "CLSID\\", GuidText(*clsid), "\\InprocServer32");

  RegKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) return {};
  ReadWidePath(key.Get());

  NarrowInto(serverFile, SERVER_FILE_SIZE, serverFileWide);
  return {serverFileWide, serverFile};
}

const char* GetServerFile(const CLSID* clsid) { return GetServerFileForms(clsid).narrow; }
