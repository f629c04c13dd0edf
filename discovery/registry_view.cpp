#include "discovery/registry_view.h"

#include <cwctype>

namespace {

bool Is64BitMachine() {
  // A 64-bit process runs only on 64-bit Windows; a 32-bit one has to ask whether it is under
  // WOW64, and a failed call counts as no.
  if (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Replaces every %name% (in any case) with value.
void Substitute(std::wstring& text, const std::wstring& name, const std::wstring& value) {
  const std::wstring reference = L"%" + Lower(name) + L"%";
  // Lower changes characters one for one, so a position found in the lowered copy is valid in text
  // too.
  for (size_t at = Lower(text).find(reference); at != std::wstring::npos; at = Lower(text).find(reference, at)) {
    text.replace(at, reference.size(), value);
    // Continuing after the inserted value keeps a value that contains the reference from being
    // replaced without end.
    at += value.size();
  }
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  // The separator is required so that "C:\Windows\System32x\a.dll" doesn't count as lying under
  // "C:\Windows\System32".
  return Lower(path.substr(0, folder.size())) == Lower(folder) && (path[folder.size()] == L'\\' || path[folder.size()] == L'/');
}

}  // namespace

RegistryView OwnView() { return sizeof(void*) == 8 ? RegistryView::Bits64 : RegistryView::Bits32; }

bool ViewExists(RegistryView view) { return view == RegistryView::Bits32 || Is64BitMachine(); }

REGSAM ViewAccess(RegistryView view) { return view == RegistryView::Bits32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

std::wstring ExpandForView(const std::wstring& text, RegistryView view) {
  std::wstring substituted = text;
  if (view != OwnView() && Is64BitMachine()) {
    // The folders that the two kinds of process name differently.
    const bool to32 = view == RegistryView::Bits32;
    // This has to come before the general expansion, which would fill in this process's own
    // folder. "%ProgramFiles(x86)%" isn't touched, because the reference searched for has its
    // closing % right after the name.
    Substitute(substituted, L"ProgramFiles", Environment(to32 ? L"ProgramFiles(x86)" : L"ProgramW6432"));
    Substitute(substituted, L"CommonProgramFiles",
               Environment(to32 ? L"CommonProgramFiles(x86)" : L"CommonProgramW6432"));
  }
  DWORD needed = ExpandEnvironmentStringsW(substituted.c_str(), nullptr, 0);
  if (needed == 0) return substituted;
  std::wstring expanded(needed, L'\0');
  DWORD written = ExpandEnvironmentStringsW(substituted.c_str(), expanded.data(), needed);
  // A larger count than needed means the environment grew between the two calls and the buffer
  // wasn't filled.
  if (written == 0 || written > needed) return substituted;
  // The count includes the terminator: "C:\a" gives 5 and is cut to 4 characters.
  expanded.resize(written - 1);
  return expanded;
}

std::wstring FileOfView(const std::wstring& path, RegistryView view) {
  // For its own view the system already redirects this process's file access, so the path needs no
  // change.
  if (view == OwnView() || !Is64BitMachine()) return path;
  wchar_t windows[MAX_PATH] = {};
  UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return path;
  const std::wstring system = std::wstring(windows) + L"\\System32";
  if (!StartsWithFolder(path, system)) return path;
  const wchar_t* seen = view == RegistryView::Bits32 ? L"\\SysWOW64" : L"\\Sysnative";
  // The rest of the path keeps its leading separator: for the 32-bit view,
  // "C:\Windows\System32\a.dll" becomes "C:\Windows\SysWOW64\a.dll".
  return std::wstring(windows) + seen + path.substr(system.size());
}

std::wstring PathOfView(const std::wstring& file, RegistryView view) {
  if (view == OwnView() || !Is64BitMachine()) return file;
  wchar_t windows[MAX_PATH] = {};
  UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return file;
  const std::wstring seen = std::wstring(windows) + (view == RegistryView::Bits32 ? L"\\SysWOW64" : L"\\Sysnative");
  if (!StartsWithFolder(file, seen)) return file;
  return std::wstring(windows) + L"\\System32" + file.substr(seen.size());
}
