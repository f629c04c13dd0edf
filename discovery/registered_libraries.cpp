/*
 * Reads the type libraries registered under HKEY_CLASSES_ROOT\TypeLib into flat, sorted entries,
 * one for each version and locale, and finds single ones again by key or libid. Read opens the
 * root and hands libids to ReadLibrary, which walks the version and locale subkeys and takes the
 * files through ReadFile. A subkey that doesn't parse or open is skipped, so one bad registration
 * doesn't hide the others. Nothing is cached: a lookup reads the registry anew, though only below
 * the libid it needs.
 */
#include "discovery/registered_libraries.h"

#include <algorithm>
#include <cwchar>
#include <tuple>

#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "discovery/subkey_names.h"

namespace {

// A string value (REG_SZ or REG_EXPAND_SZ) of the key, or of the key below it; none otherwise.
std::optional<std::wstring> TextValue(HKEY key, const wchar_t* below, const wchar_t* name = nullptr) {
  // The first call asks for the size only. RRF_NOEXPAND keeps variables such as %SystemRoot% as
  // written, because ReadFile expands them for its view. A value that grows too long before the
  // second call gives none.
  DWORD type = 0, bytes = 0;
  if (RegGetValueW(key, below, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, nullptr, &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(key, below, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text.data(),
                   &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// Hexadecimal digits alone, as version and locale keys are written; none otherwise.
std::optional<unsigned long> Hexadecimal(const std::wstring& text) {
  // Eight digits are the most that 32 bits hold. The check also refuses what wcstoul would let
  // through, such as a sign, a leading blank or a 0x prefix.
  if (text.empty() || text.size() > 8 || text.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
    return std::nullopt;
  return std::wcstoul(text.c_str(), nullptr, 16);
}

std::optional<RegisteredFile> ReadFile(HKEY locale, const wchar_t* platform, RegistryView view) {
  std::optional<std::wstring> path = TextValue(locale, platform);
  if (!path) return std::nullopt;
  RegisteredFile file;
  file.registered = *path;
  file.expanded = ExpandForView(*path, view);
  // A path may end in a resource number, as in C:\a\b.dll\2. The disk test needs the file alone,
  // while expanded keeps the number.
  DWORD attributes = GetFileAttributesW(FileOfView(WithoutResourceIndex(file.expanded), view).c_str());
  file.exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  return file;
}

void ReadLibrary(HKEY typeLib, const std::wstring& libidText, std::vector<RegisteredLibrary>& libraries) {
  GUID libid{};
  RegKey library;
  if (!ParseBracedClsid(libidText, &libid) ||
      RegOpenKeyExW(typeLib, libidText.c_str(), 0, KEY_READ, library.Put()) != ERROR_SUCCESS)
    return;
  for (const std::wstring& versionText : SubkeyNames(library.Get())) {
    // Both parts are hexadecimal: 1.a is major 1, minor 10. A key without a dot, such as 2, is
    // read as 2.0.
    size_t dot = versionText.find(L'.');
    std::optional<unsigned long> major = Hexadecimal(versionText.substr(0, dot));
    std::optional<unsigned long> minor =
        dot == std::wstring::npos ? std::optional<unsigned long>(0) : Hexadecimal(versionText.substr(dot + 1));
    RegKey version;
    if (!major || !minor || *major > 0xFFFF || *minor > 0xFFFF ||
        RegOpenKeyExW(library.Get(), versionText.c_str(), 0, KEY_READ, version.Put()) != ERROR_SUCCESS)
      continue;
    RegisteredLibrary common;
    common.libid = libid;
    // Written anew from the parsed GUID, so the text doesn't depend on how the registry key spells
    // it and can be compared as a string.
    common.libidText = GuidText(libid);
    common.major = static_cast<WORD>(*major);
    common.minor = static_cast<WORD>(*minor);
    common.name = WideToUtf8(TextValue(version.Get(), nullptr).value_or(L""));
    common.helpDir = WideToUtf8(TextValue(version.Get(), L"HELPDIR").value_or(L""));
    if (std::optional<std::wstring> flags = TextValue(version.Get(), L"FLAGS"))
      common.flags = static_cast<DWORD>(Hexadecimal(*flags).value_or(0));
    for (const std::wstring& localeText : SubkeyNames(version.Get())) {
      // FLAGS and HELPDIR stand beside the locale keys and drop out here, as they hold letters
      // that aren't hexadecimal digits. A version without a locale key adds no entry.
      std::optional<unsigned long> lcid = Hexadecimal(localeText);
      RegKey locale;
      if (!lcid || RegOpenKeyExW(version.Get(), localeText.c_str(), 0, KEY_READ, locale.Put()) != ERROR_SUCCESS)
        continue;
      RegisteredLibrary entry = common;
      entry.lcid = static_cast<LCID>(*lcid);
      entry.win32 = ReadFile(locale.Get(), L"win32", RegistryView::Bits32);
      entry.win64 = ReadFile(locale.Get(), L"win64", RegistryView::Bits64);
      libraries.push_back(std::move(entry));
    }
  }
}

// Folds ASCII letters only; other bytes compare by value, and a text that the other one begins
// with comes first, as ab before ABC.
int FoldedCompare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool Before(const RegisteredLibrary& a, const RegisteredLibrary& b) {
  if (int names = FoldedCompare(a.name, b.name)) return names < 0;
  if (a.libidText != b.libidText) return a.libidText < b.libidText;
  if (a.major != b.major) return a.major < b.major;
  if (a.minor != b.minor) return a.minor < b.minor;
  return a.lcid < b.lcid;
}

std::vector<RegisteredLibrary> Read(const std::wstring* only) {
  std::vector<RegisteredLibrary> libraries;
  RegKey typeLib;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TypeLib", 0, KEY_READ, typeLib.Put()) != ERROR_SUCCESS) return libraries;
  if (only) ReadLibrary(typeLib.Get(), *only, libraries);
  else
    for (const std::wstring& libid : SubkeyNames(typeLib.Get())) ReadLibrary(typeLib.Get(), libid, libraries);
  std::sort(libraries.begin(), libraries.end(), Before);
  return libraries;
}

}  // namespace

std::vector<RegisteredLibrary> ReadRegisteredLibraries() { return Read(nullptr); }

std::vector<RegisteredLibrary> ReadRegisteredLibrary(const GUID& libid) {
  std::wstring text = Utf8ToWide(GuidText(libid));
  return Read(&text);
}

const RegisteredFile* FileForView(const RegisteredLibrary& library, RegistryView view) {
  // A 64-bit view falls back to the win32 file when there is no win64 one, but a 32-bit view never
  // gets the win64 file. The pointer leads into library and is good only as long as that entry.
  if (view == RegistryView::Bits64 && library.win64) return &*library.win64;
  return library.win32 ? &*library.win32 : nullptr;
}

std::wstring WithoutResourceIndex(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash + 1 == path.size()) return path;
  std::wstring last = path.substr(slash + 1);
  if (last.find_first_not_of(L"0123456789") != std::wstring::npos) return path;
  return path.substr(0, slash);
}

std::string LibraryKey(const RegisteredLibrary& library) {
  wchar_t tail[40];
  // Version 2.10 in locale 0x409 gives #2.a#409; the longest tail takes 19 characters and a
  // terminator.
  swprintf(tail, std::size(tail), L"#%x.%x#%lx", library.major, library.minor, static_cast<unsigned long>(library.lcid));
  return library.libidText + WideToUtf8(tail);
}

std::optional<RegisteredLibrary> FindLibraryByKey(const std::string& key) {
  GUID libid{};
  if (key.size() < 38 || !ParseBracedClsid(Utf8ToWide(key.substr(0, 38)), &libid)) return std::nullopt;
  // Whole keys are compared, so only the exact spelling that LibraryKey writes matches.
  for (RegisteredLibrary& library : ReadRegisteredLibrary(libid))
    if (LibraryKey(library) == key) return std::move(library);
  return std::nullopt;
}

std::optional<RegisteredLibrary> FindRegisteredLibrary(const std::wstring& text) {
  GUID libid{};
  if (text.size() < 38 || !ParseBracedClsid(text.substr(0, 38), &libid)) return std::nullopt;
  std::optional<unsigned long> major, minor;
  // Takes a bare libid, or one followed by #major.minor in hexadecimal. A key with a locale after
  // that is refused, because # isn't a hexadecimal digit.
  if (text.size() > 38) {
    size_t dot = text.find(L'.', 39);
    if (text[38] != L'#' || dot == std::wstring::npos) return std::nullopt;
    major = Hexadecimal(text.substr(39, dot - 39));
    minor = Hexadecimal(text.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
  }
  std::optional<RegisteredLibrary> best;
  for (RegisteredLibrary& library : ReadRegisteredLibrary(libid)) {
    if (major && (library.major != *major || library.minor != *minor)) continue;
    if (!best) {
      best = std::move(library);
      continue;
    }
    auto rank = [](const RegisteredLibrary& l) {
      // The highest version wins, then the neutral locale 0, then the lowest locale: of 1.0 with
      // 0x409, 1.0 with 0 and 2.0 with 0x407, the last is chosen. The cast to a signed type comes
      // before the negation, which would wrap around in an unsigned one.
      return std::make_tuple(l.major, l.minor, l.lcid == 0, -static_cast<long long>(l.lcid));
    };
    if (rank(library) > rank(*best)) best = std::move(library);
  }
  return best;
}
