#include "cli/target.h"

#include <vector>

#include "cli/output.h"
#include "common/guid_text.h"
#include "discovery/control_catalogue.h"
#include "discovery/server_file.h"
#include "typelib/loader.h"

namespace {

// The name in the ANSI code page, as control names are held; none when a character has no
// place there, since such a name can't equal any control's.
std::optional<std::string> AnsiName(const std::wstring& name) {
  // WideCharToMultiByte fails on a length of 0, which would pass for a name that can't be
  // converted.
  if (name.empty()) return std::string();
  BOOL lossy = FALSE;
  int length = WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, &lossy);
  if (length <= 0 || lossy) return std::nullopt;
  std::string ansi(length, '\0');
  WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), ansi.data(), length, nullptr, nullptr);
  return ansi;
}

std::optional<Target> FindControlNamed(const std::wstring& text, std::string& error) {
  std::vector<ControlEntry> controls;
  if (int rc = ReadControls(controls); rc < 0) {
    error = std::string("the catalogue of controls can't be read: ") + ErrorMessage(rc);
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

}  // namespace

bool IsExistingFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<Target> ResolveTarget(const std::wstring& text, std::string& error) {
  Target target;
  if (ParseBracedClsid(text, &target.clsid)) return target;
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
  return FindControlNamed(text, error);
}

std::optional<std::wstring> TargetPath(const Target& target) {
  if (target.kind == Target::Kind::File) return target.path;
  const wchar_t* server = GetServerFileForms(&target.clsid).wide;
  if (!server) return std::nullopt;
  return std::wstring(server);
}

std::string TargetFile(const Target& target) { return WideToUtf8(TargetPath(target).value_or(L"")); }

ErrorCode LoadTarget(const Target& target, LibraryInfo& info) {
  if (target.kind == Target::Kind::Class) return LoadLibraryInfo(&target.clsid, info);
  return LoadLibraryFile(target.path.c_str(), info);
}
