#include "discovery/local_server.h"

#include "common/scoped.h"
#include "common/utf8.h"
#include "discovery/class_keys.h"
#include "discovery/class_lookup.h"
#include "discovery/loader_search.h"

namespace {

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasExtension(const std::wstring& path) {
  const size_t dot = path.find_last_of(L'.'), slash = path.find_last_of(L"\\/");
  return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

// The file a candidate names for the view, ".exe" added as the platform adds it; empty when none.
// A bare name is looked for in the system folders and on PATH, as the platform starts it.
std::wstring ExistingProgram(const std::wstring& candidate, RegistryView view) {
  if (candidate.empty()) return {};
  std::vector<std::wstring> names = {candidate};
  if (!HasExtension(candidate)) names.push_back(candidate + L".exe");
  const bool bare = candidate.find_first_of(L"\\/") == std::wstring::npos;
  for (const std::wstring& name : names) {
    if (bare) {
      const FoundDll found = FindDependency(WideToUtf8(name), {}, FoldersOfView(view));
      if (found.where != FoundDll::Where::Nowhere) return found.file;
      continue;
    }
    const std::wstring file = FileOfView(name, view);
    if (IsFile(file)) return file;
  }
  return {};
}

std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

bool IsServedOutOfProcess(const CLSID& clsid, RegistryView view) {
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\";
  auto exists = [&](const wchar_t* below) {
    RegKey opened;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + below).c_str(), 0, KEY_READ | ViewAccess(view), opened.Put()) ==
           ERROR_SUCCESS;
  };
  return exists(L"LocalServer32") && !exists(L"InprocServer32");
}

std::wstring ProgramOfCommandLine(const std::wstring& line, RegistryView view) {
  const std::wstring text = Trimmed(line);
  if (text.empty()) return {};
  if (text[0] == L'"') {
    const size_t close = text.find(L'"', 1);
    const std::wstring quoted = text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    const std::wstring found = ExistingProgram(quoted, view);
    return found.empty() ? FileOfView(quoted, view) : found;
  }
  // Unquoted, a path with spaces is read word by word, as CreateProcess reads it.
  for (size_t end = text.find(L' '); ; end = text.find(L' ', end + 1)) {
    const std::wstring found = ExistingProgram(text.substr(0, end), view);
    if (!found.empty()) return found;
    if (end == std::wstring::npos) break;
  }
  return FileOfView(text.substr(0, text.find(L' ')), view);
}

std::vector<CLSID> ClassesStartingProgram(const std::wstring& path, RegistryView view) {
  std::vector<CLSID> classes;
  const std::wstring wanted = FullPath(path);
  ForEachClassKey(view, [&](HKEY classesKey, const wchar_t* name, const CLSID& clsid) {
    RegKey server;
    if (RegOpenKeyExW(classesKey, (std::wstring(name) + L"\\LocalServer32").c_str(), 0,
                      KEY_QUERY_VALUE | ViewAccess(view), server.Put()) != ERROR_SUCCESS)
      return;
    wchar_t line[1024] = {};
    DWORD size = sizeof line - sizeof(wchar_t), type = REG_NONE;
    if (RegQueryValueExW(server.Get(), L"", nullptr, &type, reinterpret_cast<BYTE*>(line), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return;
    const std::wstring stored(line);
    const std::wstring program =
        ProgramOfCommandLine(type == REG_EXPAND_SZ ? ExpandForView(stored, view) : stored, view);
    if (!program.empty() && _wcsicmp(FullPath(program).c_str(), wanted.c_str()) == 0) classes.push_back(clsid);
  });
  return classes;
}
