/*
 * Collects subkey names by index; an error other than an oversized name ends the list with what
 * was gathered.
 */
#include "discovery/subkey_names.h"

#include <iterator>

std::vector<std::wstring> SubkeyNames(HKEY key, DWORD most) {
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD index = 0; index < most; ++index) {
    // Reset each round, because the call overwrites it with the name's length.
    DWORD length = static_cast<DWORD>(std::size(name));
    LONG status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}
