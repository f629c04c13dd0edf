#include "discovery/target_resolution.h"

#include <vector>

#include "common/error_codes.h"
#include "common/guid_text.h"
#include "common/scoped.h"
#include "common/utf8.h"
#include "discovery/class_lookup.h"
#include "discovery/class_registration.h"
#include "discovery/control_catalogue.h"
#include "discovery/registered_libraries.h"
#include "discovery/server_file.h"

namespace {

const RegistryView kViews[] = {RegistryView::Bits32, RegistryView::Bits64};

bool Contains(const std::vector<CLSID>& classes, const CLSID& clsid) {
  for (const CLSID& known : classes)
    if (IsEqualCLSID(known, clsid)) return true;
  return false;
}

// A control and its full user type name as registered, in UTF-16.
struct NamedControl {
  CLSID clsid;
  std::wstring name;
};

// The controls of the views' catalogues, read from the registry itself.
void ReadControlsOfEveryView(std::vector<NamedControl>& controls) {
  std::vector<CLSID> seen;
  for (RegistryView view : kViews) {
    std::vector<CLSID> classes;
    if (!ViewExists(view) || !ReadControlClasses(view, classes)) continue;
    for (const CLSID& clsid : classes) {
      if (Contains(seen, clsid)) continue;
      seen.push_back(clsid);
      controls.push_back({clsid, ReadClassRegistration(clsid, view).wideName});
    }
  }
}

// The controls of this program's catalogue, named as the catalogue reads their names but in
// UTF-16, so that a name outside the ANSI code page is kept.
Outcome ReadOwnControls(std::vector<NamedControl>& controls) {
  std::vector<ControlEntry> entries;
  if (Outcome read = Outcome::FromDialogResult(ReadControls(entries)); read.Failed()) return read;
  for (const ControlEntry& entry : entries) {
    CoTaskText name;
    OleRegGetUserType(entry.clsid, USERCLASSTYPE_FULL, name.Put());
    controls.push_back({entry.clsid, name.Get() ? name.Get() : L"<none>"});
  }
  return {};
}

std::optional<Target> FindControlNamed(const std::wstring& text, std::string& error, TargetScope scope) {
  std::vector<NamedControl> controls;
  if (scope == TargetScope::AnyView) {
    ReadControlsOfEveryView(controls);
  } else if (Outcome read = ReadOwnControls(controls); read.Failed()) {
    error = std::string("the catalogue of controls can't be read: ") + read.Message();
    return std::nullopt;
  }
  std::vector<CLSID> found;
  for (const NamedControl& control : controls)
    if (IsSameControlName(text, control.name)) found.push_back(control.clsid);
  std::string quoted = "\"";
  quoted.append(WideToUtf8(text)).append("\"");
  if (found.empty()) {
    error = "no control, class or file is named " + quoted;
    return std::nullopt;
  }
  if (found.size() > 1) {
    error = quoted + " is the name of " + std::to_string(found.size()) + " controls; name one by its CLSID:";
    for (const CLSID& clsid : found) error += std::string("\r\n  ") + GuidText(clsid);
    return std::nullopt;
  }
  Target target;
  target.clsid = found.front();
  return target;
}

bool IsClass(const CLSID& clsid, TargetScope scope) {
  if (scope == TargetScope::OwnView) return IsClassRegistered(clsid, OwnView());
  for (RegistryView view : kViews)
    for (ClassHive hive : {ClassHive::Machine, ClassHive::User})
      if (ViewExists(view) && IsClassInHive(clsid, hive, view)) return true;
  return false;
}

// A registered library named by "{LIBID}" or "{LIBID}#major.minor", read from the file that
// this program's view loads; none, with error set when the text has that form, otherwise.
std::optional<Target> FindLibraryTarget(const std::wstring& text, std::string& error) {
  std::optional<RegisteredLibrary> library = FindRegisteredLibrary(text);
  if (!library) {
    error = text.size() == 38 ? "no class or type library is registered as " + WideToUtf8(text)
                              : "no type library is registered as " + WideToUtf8(text);
    return std::nullopt;
  }
  const RegisteredFile* file = FileForView(*library, OwnView());
  if (!file) {
    error = "the type library " + WideToUtf8(text) + " has no file registered for " +
            (OwnView() == RegistryView::Bits32 ? "32-bit" : "64-bit") + " processes";
    return std::nullopt;
  }
  Target target;
  target.kind = Target::Kind::Library;
  target.clsid = library->libid;
  target.path = FileOfView(file->expanded, OwnView());
  return target;
}

// A class that only the other bitness registers: which hosts see it and which program reads it.
std::optional<std::string> OtherBitnessOnly(const CLSID& clsid, const std::wstring& text) {
  const RegistryView other = OwnView() == RegistryView::Bits64 ? RegistryView::Bits32 : RegistryView::Bits64;
  if (!ViewExists(other) || !IsClassRegistered(clsid, other)) return std::nullopt;
  const bool for32 = other == RegistryView::Bits32;
  return WideToUtf8(text) + " is registered for " + (for32 ? "32-bit" : "64-bit") + " hosts only: the " +
         (for32 ? "x86" : "x64") + " program reads it (" + (for32 ? "x86" : "x64") + "\\ctrlscope-cli.exe)";
}

// "FILE\N", N decimal, after an existing file: the file's Nth library, as LoadTypeLibEx reads it
// and libs writes a registered path with its resource index.
bool IsFileWithResourceIndex(const std::wstring& text) {
  const size_t slash = text.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == text.size() || text.size() - slash > 6) return false;
  if (text.find_first_not_of(L"0123456789", slash + 1) != std::wstring::npos) return false;
  return IsExistingFile(text.substr(0, slash));
}

bool LooksLikeLibraryVersion(const std::wstring& text, CLSID* guid) {
  return text.size() > 39 && text[38] == L'#' && ParseBracedClsid(text.substr(0, 38), guid);
}

}  // namespace

bool IsExistingFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<Target> ResolveTarget(const std::wstring& text, std::string& error, TargetScope scope) {
  Target target;
  if (ParseBracedClsid(text, &target.clsid)) {
    // A GUID that is both a class and a library is the class.
    if (IsClass(target.clsid, scope)) return target;
    if (std::optional<Target> library = FindLibraryTarget(text, error)) return library;
    if (scope == TargetScope::AnyView) error = "no class is registered as " + WideToUtf8(text);
    else if (std::optional<std::string> other = OtherBitnessOnly(target.clsid, text)) error = *other;
    return std::nullopt;
  }
  if (LooksLikeLibraryVersion(text, &target.clsid)) return FindLibraryTarget(text, error);
  if (std::optional<CLSID> named = ClassOfProgId(text)) {
    target.clsid = *named;
    return target;
  }
  // An existing file is the file itself, before any resource index read into its name.
  if (IsExistingFile(text) || (scope == TargetScope::OwnView && IsFileWithResourceIndex(text))) {
    target.kind = Target::Kind::File;
    target.path = text;
    return target;
  }
  if (DWORD attributes = GetFileAttributesW(text.c_str());
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "\"" + WideToUtf8(text) + "\" is a folder: name a library file in it, a CLSID or a control";
    return std::nullopt;
  }
  return FindControlNamed(text, error, scope);
}

std::optional<std::wstring> TargetPath(const Target& target) {
  if (target.kind != Target::Kind::Class) return target.path;
  return ServerPath(target.clsid);
}

std::string TargetFile(const Target& target) { return WideToUtf8(TargetPath(target).value_or(L"")); }
