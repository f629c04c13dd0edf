#include "cli/output/harvest_keys.h"

#include <windows.h>

#include <cstdio>

#include "registration/harvest_capture.h"

namespace {

bool SameText(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<CapturedKey> KeysToWrite(const CapturedRegistration& registration, const HarvestWriting& writing) {
  std::vector<CapturedKey> keys;
  for (size_t i = 0; i < registration.keys.size(); ++i) {
    const CapturedKey& key = registration.keys[i];
    const bool classes = IsClassRegistration(key);
    if ((!classes && !writing.all) || !IsWrittenKey(registration, i)) continue;
    CapturedKey written = key;
    if (writing.perUser && classes && key.root != RegistryRoot::CurrentUser) {
      if (key.root == RegistryRoot::ClassesRoot) written.path = L"Software\\Classes\\" + key.path;
      written.root = RegistryRoot::CurrentUser;
    }
    keys.push_back(std::move(written));
  }
  return keys;
}

std::vector<PathPiece> FindServerPaths(std::wstring_view text, const CapturedRegistration& registration) {
  // oleaut32 registers a library's path as "\\?\" and the path under Wine.
  std::vector<std::wstring> paths = {L"\\\\?\\" + registration.loadedPath, L"\\\\?\\" + registration.file,
                                     registration.loadedPath, registration.file};
  std::vector<PathPiece> pieces;
  for (size_t at = 0; at < text.size();) {
    PathPiece found;
    for (const std::wstring& path : paths) {
      if (path.empty() || found.length) continue;
      if (text.size() - at >= path.size() && SameText(text.substr(at, path.size()), path)) found = {at, path.size(), false};
    }
    for (const std::wstring& path : paths) {
      const std::wstring folder = FolderOf(path);
      if (folder.size() < 5 || found.length) continue;
      if (text.size() - at >= folder.size() && SameText(text.substr(at, folder.size()), folder))
        found = {at, folder.size(), true};
    }
    // A folder named on its own, without the backslash after it (a HELPDIR, say).
    for (const std::wstring& path : paths) {
      const std::wstring folder = FolderOf(path);
      if (folder.size() < 5 || found.length) continue;
      const size_t bare = folder.size() - 1;
      if (text.size() - at == bare && SameText(text.substr(at), std::wstring_view(folder).substr(0, bare)))
        found = {at, bare, true, true};
    }
    if (found.length) {
      pieces.push_back(found);
      at += found.length;
    } else {
      ++at;
    }
  }
  return pieces;
}

std::wstring WithServerPath(const std::wstring& text, const CapturedRegistration& registration,
                            const std::wstring& path) {
  if (path.empty()) return text;
  std::wstring result;
  size_t from = 0;
  for (const PathPiece& piece : FindServerPaths(text, registration)) {
    result.append(text, from, piece.at - from);
    const std::wstring folder = FolderOf(path);
    result += !piece.folder ? path : piece.bare && !folder.empty() ? folder.substr(0, folder.size() - 1) : folder;
    from = piece.at + piece.length;
  }
  result.append(text, from, std::wstring::npos);
  return result;
}

std::string MachineName(WORD machine) {
  if (machine == IMAGE_FILE_MACHINE_I386) return "x86";
  if (machine == IMAGE_FILE_MACHINE_AMD64) return "x64";
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", machine);
  return text;
}

std::string ResultText(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}
