#include "discovery/server_file.h"

#include <cstring>

#include "common/fixed_buffer.h"
#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/text.h"

namespace {
constexpr DWORD SERVER_FILE_SIZE = 260;
constinit FixedBuffer<char, SERVER_FILE_SIZE> serverFile;
}  // namespace

const char* GetServerFile(const CLSID* clsid) {
  serverFile[0] = '\0';
  if (!clsid) return nullptr;

  // A CLSID without a text ("<none>") names no key.
  FixedBuffer<char, 260> keyName;
  FormatText(keyName, sizeof keyName, "%s%s%s", "CLSID\\", GuidText(*clsid), "\\InprocServer32");

  RegKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) return nullptr;

  // One byte more than the value may hold, so a value stored without its terminator still ends.
  char stored[SERVER_FILE_SIZE + 1] = {};
  DWORD type = REG_NONE;
  DWORD size = SERVER_FILE_SIZE;
  LONG read = RegQueryValueExA(key.Get(), "", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size);
  // No default value, or one too long to hold whole: the empty text (a cut path would name
  // another file).
  if (read != ERROR_SUCCESS || std::strlen(stored) >= SERVER_FILE_SIZE) return serverFile;

  if (type == REG_EXPAND_SZ) {
    // The COM runtime expands such paths ("%SystemRoot%\System32\x.ocx"), and so do we.
    DWORD needed = ExpandEnvironmentStringsA(stored, serverFile, SERVER_FILE_SIZE);
    if (needed == 0 || needed > SERVER_FILE_SIZE) serverFile[0] = '\0';
    serverFile[SERVER_FILE_SIZE - 1] = '\0';
  } else {
    std::memcpy(serverFile, stored, std::strlen(stored) + 1);
  }
  return serverFile;
}
