// Step 4: the class's type library as the view's hosts find it, loaded without registering.
#include <cwchar>
#include <cwctype>
#include <vector>

#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/text.h"
#include "common/utf8.h"
#include "discovery/doctor_steps.h"
#include "discovery/subkey_names.h"

namespace {

// Versions and locales of one library that doctor reads at the most.
constexpr DWORD kMostSubkeys = 4096;

// Kept as numbers because the registry's text is hexadecimal and doesn't sort as text: 1.10 (minor
// 16) is above 1.a (minor 10), which is above 1.9.
struct Version {
  unsigned major = 0, minor = 0;
  bool operator==(const Version&) const = default;
};

// Takes hexadecimal digits, one dot, more digits and nothing after them. "2.0" gives 2 and 0,
// "1.a" gives 1 and 10; "1", "1." and "1.0.0" give nullopt.
std::optional<Version> ParseVersion(const std::wstring& text) {
  Version version;
  wchar_t* end = nullptr;
  version.major = static_cast<unsigned>(std::wcstoul(text.c_str(), &end, 16));
  // wcstoul leaves end at the start when it reads no digits, which is how a missing number is told
  // from a real 0.
  if (end == text.c_str() || *end != L'.') return std::nullopt;
  const wchar_t* minor = end + 1;
  version.minor = static_cast<unsigned>(std::wcstoul(minor, &end, 16));
  if (end == minor || *end != L'\0') return std::nullopt;
  return version;
}

// Printed in hexadecimal to match the registry's spelling: minor 10 shows as "1.a", not "1.10".
std::string VersionText(Version version) { return FormattedText("%x.%x", version.major, version.minor); }

std::optional<std::wstring> DefaultOf(HKEY parent, const std::wstring& path) {
  RegKey key;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return std::nullopt;
  wchar_t text[MAX_PATH + 16] = {};
  // The character held back keeps the zeroed buffer terminated for a value stored without a
  // terminator. A longer value makes the query fail and counts as missing.
  DWORD size = sizeof text - sizeof(wchar_t), type = REG_NONE;
  if (RegQueryValueExW(key.Get(), L"", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  if (type == REG_EXPAND_SZ) {
    wchar_t expanded[MAX_PATH + 16] = {};
    // The call returns the size it needs, terminator included, so a result above the buffer's size
    // means the text didn't fit. The unexpanded text is then returned.
    DWORD length = ExpandEnvironmentStringsW(text, expanded, MAX_PATH + 16);
    if (length > 0 && length <= MAX_PATH + 16) return std::wstring(expanded);
  }
  return std::wstring(text);
}

// The registered library's path for the view: a 64-bit process takes win64 and falls back to
// win32, a 32-bit one takes win32 only (HKCR\TypeLib is one key for both views).
struct Registered {
  // The text as registered, after expansion, so it may still end in a resource index.
  std::wstring path;
  // Points at a string literal, so it stays valid after FindRegistered returns.
  const char* platform = nullptr;
  std::string where;  // the key looked for, when nothing is there
};

Registered FindRegistered(HKEY versionKey, const std::wstring& keyText, RegistryView view) {
  Registered registered;
  std::vector<std::wstring> lcids;
  // Names are kept by their first character alone. One that is no locale, such as FLAGS, has no
  // win32 or win64 key below it, so the search passes over it.
  for (const std::wstring& name : SubkeyNames(versionKey, kMostSubkeys))
    if (!name.empty() && std::iswxdigit(name[0])) lcids.push_back(name);
  // lcid 0 first, as QueryPathOfRegTypeLib finds it for a neutral or user locale.
  for (size_t i = 0; i < lcids.size(); ++i)
    if (lcids[i] == L"0") std::swap(lcids[i], lcids[0]);
  const char* platforms[2] = {"win64", "win32"};
  // A 64-bit view starts at index 0 and tries both platforms; a 32-bit one starts at 1 and tries
  // win32 alone.
  const size_t first = view == RegistryView::Bits64 ? 0 : 1;
  // Locale is the outer loop, so it outranks platform: for a 64-bit view, win32 under locale 0 is
  // taken before win64 under locale 409.
  for (const std::wstring& lcid : lcids) {
    for (size_t p = first; p < 2; ++p) {
      if (std::optional<std::wstring> path = DefaultOf(versionKey, lcid + L"\\" + Utf8ToWide(platforms[p]))) {
        registered.path = *path;
        registered.platform = platforms[p];
        return registered;
      }
    }
  }
  // Only locale 0 is named, as the usual place, though the other locales were tried too.
  registered.where = WideToUtf8(keyText) + "\\0\\" + (view == RegistryView::Bits64 ? "win64 or win32" : "win32");
  return registered;
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A registered path may end in a resource index ("...\vbscript.dll\2"): the file is the path
// without it.
std::wstring FileOfLibraryPath(const std::wstring& path) {
  // The whole path is tried first, so a real file whose name is all digits isn't mistaken for a
  // resource index.
  if (IsFile(path)) return path;
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == path.size()) return path;
  // Only a last part made wholly of digits is cut off. A missing "C:\a\b.tlb" comes back
  // unchanged, so the report names the file that was registered.
  for (size_t i = slash + 1; i < path.size(); ++i)
    if (!std::iswdigit(path[i])) return path;
  return path.substr(0, slash);
}

std::string Remedy(const ClassInView& target) {
  return "register the control's server again with " + RegsvrOfView(target.view) +
         " (its DllRegisterServer registers its library)";
}

}  // namespace

// Follows the chain a host follows: LIBID, version, platform path, file, loaded library, declared
// class. A broken link ends the step, since the later ones depend on it; a version that isn't
// registered, or an identity that doesn't match, only warns. With load false the step stops after
// the file's existence and never calls the helpers.
DoctorStep TypeLibraryStep(const ClassInView& target, const ServerFound& server, DoctorHelpers& helpers, bool load) {
  StepFindings findings("type library");
  std::optional<std::wstring> libidText = ClassValue(target, L"TypeLib", L"");
  if (!libidText || libidText->empty())
    return Skipped("type library", "the class names no type library (no TypeLib key): many controls work without one");
  GUID libid{};
  if (!ParseBracedClsid(*libidText, &libid)) {
    findings.Add(StepStatus::Fail, "the class's TypeLib value \"" + WideToUtf8(*libidText) + "\" is no LIBID",
                 Remedy(target));
    return findings.Done();
  }
  const std::string libidShown = GuidText(libid);
  // Stays empty when the class has no Version, and the highest registered one is then taken. A
  // Version that can't be parsed fails the step instead of counting as none.
  std::optional<Version> wanted;
  if (std::optional<std::wstring> version = ClassValue(target, L"Version", L""); version && !version->empty()) {
    wanted = ParseVersion(*version);
    if (!wanted) {
      findings.Add(StepStatus::Fail, "the class's Version \"" + WideToUtf8(*version) + "\" is no version",
                   Remedy(target));
      return findings.Done();
    }
  }
  RegKey library;
  // Built from the parsed GUID and not from the stored text, so the key and the messages use one
  // spelling.
  const std::wstring libraryKey = L"TypeLib\\" + Utf8ToWide(libidShown);
  const std::string looked = libidShown + (wanted ? " " + VersionText(*wanted) : std::string());
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libraryKey.c_str(), 0, KEY_READ, library.Put()) != ERROR_SUCCESS) {
    findings.Add(StepStatus::Fail, "library " + looked + " is not registered (no HKCR\\" + WideToUtf8(libraryKey) + ")",
                 Remedy(target));
    return findings.Done();
  }
  // The class's Version, or else the highest registered.
  const std::vector<std::wstring> versions = SubkeyNames(library.Get(), kMostSubkeys);
  // With a version asked for, only an equal one is chosen; without, the highest by major and then
  // minor. Among "1.9", "1.a" and "2.0" that is 2.0, and without "2.0" it is 1.a. Subkeys that are
  // no version are passed over.
  auto choose = [&](const std::optional<Version>& asked, std::wstring& name) {
    std::optional<Version> chosen;
    for (const std::wstring& candidate : versions) {
      std::optional<Version> version = ParseVersion(candidate);
      if (!version) continue;
      if (asked ? *version == *asked
                : !chosen || version->major > chosen->major ||
                      (version->major == chosen->major && version->minor > chosen->minor)) {
        chosen = version;
        // The subkey's own spelling is kept because the key is opened by it: "01.0" equals 1.0 as
        // a version but is another key name.
        name = candidate;
      }
    }
    return chosen;
  };
  std::wstring chosenName;
  std::optional<Version> chosen = choose(wanted, chosenName);
  // After this fallback chosen differs from wanted. The checks below compare with chosen, the
  // version whose path is really read.
  if (!chosen && wanted) {
    // A host that asks for the class's version fails; one that takes the library as registered
    // goes on with its highest version.
    findings.Add(StepStatus::Warn, "library " + looked + " is not registered in that version", Remedy(target));
    chosen = choose(std::nullopt, chosenName);
  }
  // Reached only when no subkey of the library parses as a version.
  if (!chosen) {
    findings.Add(StepStatus::Fail, "library " + libidShown + " is not registered in any version", Remedy(target));
    return findings.Done();
  }
  RegKey versionKey;
  const std::wstring versionPath = libraryKey + L"\\" + chosenName;
  RegOpenKeyExW(HKEY_CLASSES_ROOT, versionPath.c_str(), 0, KEY_READ, versionKey.Put());
  Registered registered = FindRegistered(versionKey.Get(), L"HKCR\\" + versionPath, target.view);
  const std::string named = "library " + libidShown + " " + VersionText(*chosen);
  if (registered.path.empty()) {
    findings.Add(StepStatus::Fail,
                 named + " is not registered for " + BitsName(target.view) + " hosts (no " + registered.where + ")",
                 Remedy(target));
    return findings.Done();
  }
  const std::wstring file = FileOfView(FileOfLibraryPath(registered.path), target.view);
  // The file test needs the path without a resource index, but loading needs the index to pick the
  // right library: for "a.dll\2", file is a.dll and loadPath keeps the "\2".
  const std::wstring loadPath = FileOfView(registered.path, target.view);
  const std::string where = named + " (" + registered.platform + ") in " + WideToUtf8(registered.path);
  if (!IsFile(file)) {
    findings.Add(StepStatus::Fail, where + ": the file doesn't exist", Remedy(target));
    return findings.Done();
  }
  if (!load) {
    findings.Add(StepStatus::Ok, where + " (not loaded)");
    return findings.Done();
  }
  LibraryIdentity loaded = helpers.ReadLibrary(loadPath, target.clsid);
  // Reading can fail in two ways: with a problem text from the helper or with a failed HRESULT.
  // The text is shown when there is one, otherwise the code.
  if (!loaded.problem.empty() || FAILED(loaded.loaded)) {
    findings.Add(StepStatus::Fail,
                 where + ": it doesn't load (" + (loaded.problem.empty() ? HexCode(loaded.loaded) : loaded.problem) + ")",
                 "reinstall the control: its library is damaged");
    return findings.Done();
  }
  if (!loaded.declaresClass) {
    findings.Add(StepStatus::Fail, where + " doesn't declare the class",
                 "register the control's server again with " + RegsvrOfView(target.view) +
                     ": its TypeLib value names another library");
    return findings.Done();
  }
  findings.Add(StepStatus::Ok, where + " declares the class");
  const Version found{loaded.major, loaded.minor};
  // Only a warning, because the file loads and declares the class; its LIBID or version just isn't
  // the one it is registered under.
  if (!IsEqualGUID(loaded.libid, libid) || !(found == *chosen))
    findings.Add(StepStatus::Warn,
                 std::string("the file holds library ") + GuidText(loaded.libid) + " " + VersionText(found),
                 Remedy(target));
  // The library the dialog shows is the server file's; a host reads the registered one.
  if (server.usable) {
    LibraryIdentity own = helpers.ReadLibrary(server.file, target.clsid);
    // A server that yields no library of its own adds no finding: a control's DLL needn't contain
    // one, as the library may be a separate file.
    if (own.problem.empty() && SUCCEEDED(own.loaded) &&
        (!IsEqualGUID(own.libid, libid) || !(Version{own.major, own.minor} == *chosen)))
      findings.Add(StepStatus::Warn,
                   std::string("the server file holds library ") + GuidText(own.libid) + " " +
                       VersionText({own.major, own.minor}) + ", not the registered one",
                   Remedy(target));
  }
  return findings.Done();
}
