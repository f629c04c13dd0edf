#include "discovery/target_resolution.h"

#include <vector>

#include "common/error_codes.h"
#include "common/guid_text.h"
#include "common/utf8.h"
#include "discovery/class_lookup.h"
#include "discovery/class_registration.h"
#include "discovery/control_catalogue.h"
#include "discovery/registered_libraries.h"
#include "discovery/server_file.h"

namespace {

// The name in the ANSI code page, as control names are held; none when a character has no
// place there, since such a name can't equal any control's.
std::optional<std::string> AnsiName(const std::wstring& name) {
  if (name.empty()) return std::string();
  BOOL lossy = FALSE;
  int length = WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return std::nullopt;
  std::string ansi(length, '\0');
  WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), ansi.data(), length, nullptr, nullptr);
  return ansi;
}

const RegistryView kViews[] = {RegistryView::Bits32, RegistryView::Bits64};

bool Contains(const std::vector<CLSID>& classes, const CLSID& clsid) {
  for (const CLSID& known : classes)
    if (IsEqualCLSID(known, clsid)) return true;
  return false;
}

// The controls of the views' catalogues, read from the registry itself, named as the dialog
// names them.
bool ReadControlsOfEveryView(std::vector<ControlEntry>& controls, std::vector<std::string>& names) {
  std::vector<CLSID> seen;
  for (RegistryView view : kViews) {
    std::vector<CLSID> classes;
    if (!ViewExists(view) || !ReadControlClasses(view, classes)) continue;
    for (const CLSID& clsid : classes) {
      if (Contains(seen, clsid)) continue;
      seen.push_back(clsid);
      names.push_back(ReadClassRegistration(clsid, view).name);
    }
  }
  controls.assign(seen.size(), ControlEntry{});
  for (size_t i = 0; i < seen.size(); ++i) {
    controls[i].clsid = seen[i];
    controls[i].name = names[i].data();
  }
  return !seen.empty();
}

std::optional<Target> FindControlNamed(const std::wstring& text, std::string& error, TargetScope scope) {
  std::vector<ControlEntry> controls;
  std::vector<std::string> names;
  if (scope == TargetScope::AnyView) {
    ReadControlsOfEveryView(controls, names);
  } else if (Outcome read = Outcome::FromDialogResult(ReadControls(controls)); read.Failed()) {
    error = std::string("the catalogue of controls can't be read: ") + read.Message();
    return std::nullopt;
  }
  std::vector<CLSID> found;
  if (std::optional<std::string> name = AnsiName(text)) {
    ControlEntry wanted{};
    wanted.name = name->data();
    for (const ControlEntry& control : controls)
      if (CompareControlNames(&wanted, &control) == 0) found.push_back(control.clsid);
  }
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
    return std::nullopt;
  }
  if (LooksLikeLibraryVersion(text, &target.clsid)) return FindLibraryTarget(text, error);
  if (std::optional<CLSID> named = ClassOfProgId(text)) {
    target.clsid = *named;
    return target;
  }
  if (IsExistingFile(text)) {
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
