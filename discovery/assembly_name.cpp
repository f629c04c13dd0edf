#include "discovery/assembly_name.h"

#include "common/utf8.h"

namespace {

constexpr size_t kMostName = 200;

std::wstring Lower(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return lower;
}

std::wstring_view BaseName(std::wstring_view file) {
  const size_t slash = file.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) file.remove_prefix(slash + 1);
  const size_t dot = file.find_last_of(L'.');
  return dot == std::wstring_view::npos ? file : file.substr(0, dot);
}

}  // namespace

std::string AssemblyNameProblem(std::wstring_view name, const std::vector<std::wstring>& serverFiles) {
  const std::string shown = "\"" + WideToUtf8(name) + "\"";
  if (name.empty()) return "an assembly needs a name";
  if (name.size() > kMostName) return shown + " is longer than " + std::to_string(kMostName) + " characters";
  for (wchar_t c : name)
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
          c == L'-' || c == L'_'))
      return shown + " holds a character other than letters, digits, '.', '-' and '_'";
  if (name.front() == L'.' || name.back() == L'.' || name.find(L"..") != std::wstring_view::npos)
    return shown + " starts or ends with '.', or has two in a row";
  const std::wstring lower = Lower(name);
  for (const wchar_t* suffix : {L".dll", L".manifest", L".exe"})
    if (lower.size() > wcslen(suffix) && lower.compare(lower.size() - wcslen(suffix), std::wstring::npos, suffix) == 0)
      return shown + " ends in a file's extension, which the loader's probing adds itself";
  for (const std::wstring& file : serverFiles)
    if (Lower(BaseName(file)) == lower)
      return shown + " is the base name of the server " + WideToUtf8(file) + ": the loader probes " + WideToUtf8(name) +
             ".dll first and stops there, so the manifest would never be read; give another name (the default adds .sxs)";
  return {};
}

std::wstring DefaultAssemblyName(std::wstring_view serverFile) { return std::wstring(BaseName(serverFile)) + L".sxs"; }

bool IsAssemblyVersion(std::string_view text) {
  int parts = 0;
  while (true) {
    size_t digits = 0;
    unsigned long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<unsigned long>(text[digits] - '0');
      if (++digits > 5) return false;
    }
    if (digits == 0 || value > 65535) return false;
    ++parts;
    text.remove_prefix(digits);
    if (text.empty()) return parts == 4;
    if (text.front() != '.' || parts == 4) return false;
    text.remove_prefix(1);
  }
}
