/*
 * Works out which file a DLL name would lead to when an in-process server is loaded, without
 * loading anything. The folders of a view are first collected into a LoaderFolders value from the
 * system, the environment and the registry. The search then takes that value with each name and
 * tests the disk for candidates in the loader's order, stopping at the first hit.
 */
#include "discovery/loader_search.h"

#include <windows.h>

#include <cwctype>

#include "common/scoped.h"
#include "common/utf8.h"

namespace {

std::wstring WindowsFolder() {
  wchar_t windows[MAX_PATH] = {};
  UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, not a length copied, so a
  // result of MAX_PATH or more is refused as well as 0.
  return length > 0 && length < MAX_PATH ? std::wstring(windows, length) : L"C:\\windows";
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> PathFolders() {
  std::vector<std::wstring> folders;
  DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (needed == 0) return folders;
  std::wstring path(needed, L'\0');
  DWORD length = GetEnvironmentVariableW(L"PATH", path.data(), needed);
  // The variable can change between the two calls. Success returns the length without the
  // terminator, so a result of needed or more means the text didn't fit.
  if (length == 0 || length >= needed) return folders;
  path.resize(length);
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring folder = path.substr(start, end - start);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (!folder.empty()) folders.push_back(folder);
    // Stepping past the separator also ends the loop: at the last folder end is path.size(), so
    // start becomes one more than the size.
    start = end + 1;
  }
  return folders;
}

// The values of KnownDLLs name the DLLs (Wine 8 has no such key).
std::vector<std::wstring> KnownDlls() {
  std::vector<std::wstring> names;
  RegKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", 0,
                    KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
    return names;
  for (DWORD index = 0; index < 4096; ++index) {
    wchar_t value[MAX_PATH] = {};
    wchar_t data[MAX_PATH] = {};
    // One character of data is held back from the call, so the zeroed array keeps a terminator
    // even when the stored string has none.
    DWORD valueLength = MAX_PATH, dataSize = sizeof data - sizeof(wchar_t), type = REG_NONE;
    LONG status = RegEnumValueW(key.Get(), index, value, &valueLength, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                &dataSize);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    if (type == REG_SZ) names.push_back(data);
  }
  return names;
}

}  // namespace

LoaderFolders FoldersOfView(RegistryView view) {
  LoaderFolders folders;
  folders.windows = WindowsFolder();
  // FileOfView names a file of the view's System32 as this process opens it.
  const std::wstring probe = FileOfView(folders.windows + L"\\System32\\x", view);
  // Cuts the two characters of \x to leave the folder: C:\windows\System32\x becomes
  // C:\windows\System32.
  folders.system = probe.substr(0, probe.size() - 2);
  folders.system16 = folders.windows + L"\\System";
  folders.path = PathFolders();
  folders.knownDlls = KnownDlls();
  return folders;
}

bool IsApiSetName(const std::string& name) {
  return _strnicmp(name.c_str(), "api-ms-win-", 11) == 0 || _strnicmp(name.c_str(), "ext-ms-", 7) == 0;
}

FoundDll FindDependency(const std::string& name, const std::wstring& serverFolder, const LoaderFolders& folders) {
  const std::wstring wide = Utf8ToWide(name);
  if (wide.find_first_of(L"\\/") != std::wstring::npos)
    return IsFile(wide) ? FoundDll{FoundDll::Where::ServerFolder, wide} : FoundDll{};
  // A known DLL is answered ahead of the server's folder and without a disk test, so a copy beside
  // the server is not chosen.
  for (const std::wstring& known : folders.knownDlls)
    if (_wcsicmp(known.c_str(), wide.c_str()) == 0) return {FoundDll::Where::System, folders.system + L"\\" + wide};
  const struct {
    const std::wstring* folder;
    FoundDll::Where where;
  } order[] = {{&serverFolder, FoundDll::Where::ServerFolder},
               {&folders.system, FoundDll::Where::System},
               {&folders.system16, FoundDll::Where::System},
               {&folders.windows, FoundDll::Where::Windows}};
  for (const auto& step : order) {
    // An empty folder would turn the candidate into \name, at the root of the current drive.
    if (step.folder->empty()) continue;
    std::wstring candidate = *step.folder + L"\\" + wide;
    if (IsFile(candidate)) return {step.where, candidate};
  }
  for (const std::wstring& folder : folders.path) {
    std::wstring candidate = folder + L"\\" + wide;
    if (IsFile(candidate)) return {FoundDll::Where::Path, candidate};
  }
  return {};
}

std::wstring FolderOf(const std::wstring& path) {
  size_t at = path.find_last_of(L"\\/");
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

std::wstring FileNameOf(const std::wstring& path) {
  size_t at = path.find_last_of(L"\\/");
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

bool SameFolder(const std::wstring& folder, const std::wstring& other) {
  return _wcsicmp(folder.c_str(), other.c_str()) == 0;
}
