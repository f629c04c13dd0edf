#pragma once
// Implemented in discovery/registered_libraries.cpp.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/registry_view.h"

// A library's file for one platform (win32 or win64) as HKCR\TypeLib holds it.
struct RegisteredFile {
  std::wstring registered;  // the default value as it is
  std::wstring expanded;    // environment references expanded as that platform's processes do
  bool exists = false;      // the file, without a trailing resource index, as those processes see it
};

// One version and locale of a library registered under HKCR\TypeLib (one key for both views).
struct RegisteredLibrary {
  GUID libid{};
  std::string libidText;   // braced, upper case, as the key names it
  WORD major = 0, minor = 0;  // read from the version key's hexadecimal "major.minor"
  LCID lcid = 0;
  std::string name;        // the version key's default value, UTF-8
  std::optional<DWORD> flags;
  std::string helpDir;     // UTF-8, "" when none
  std::optional<RegisteredFile> win32, win64;
};

// Every version and locale of every library registered under HKCR\TypeLib, ordered by name as
// the dialog sorts names (ASCII letters folded), then LIBID, then version, then locale.
std::vector<RegisteredLibrary> ReadRegisteredLibraries();

// The same for one LIBID alone.
std::vector<RegisteredLibrary> ReadRegisteredLibrary(const GUID& libid);

// The registered path that a process of the view loads, as QueryPathOfRegTypeLib finds it:
// win64 and then win32 for a 64-bit process, win32 alone for a 32-bit one (checked under Wine 8).
const RegisteredFile* FileForView(const RegisteredLibrary& library, RegistryView view);

// A path without a trailing resource index ("...\vbscript.dll\2" is the file vbscript.dll).
std::wstring WithoutResourceIndex(const std::wstring& path);

// A version and locale named in full, as a sweep's worker is handed it: "{LIBID}#1.0#409"
// (hexadecimal, as the registry's keys are).
std::string LibraryKey(const RegisteredLibrary& library);
std::optional<RegisteredLibrary> FindLibraryByKey(const std::string& key);

// The registered library that "{LIBID}" or "{LIBID}#major.minor" names: that version, or the
// highest registered one; of its locales, the neutral one (0) when it has one, else the lowest.
// None when the text has neither form or no such library is registered.
std::optional<RegisteredLibrary> FindRegisteredLibrary(const std::wstring& text);
