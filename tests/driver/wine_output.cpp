/*
 * Reads back the file that collects Wine's output. A caller takes the size before starting a
 * program and later passes it as the offset, so that only newer output is searched for a thread's
 * lines. Each call opens the file anew.
 */
#include "driver/wine_output.h"

#include <cstdio>

#include "common/scoped.h"

namespace {

// The file as a path of the prefix's drive Z:, which is the Unix root.
std::wstring KeptFile() {
  wchar_t unixPath[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableW(L"WINE_START_ERRORS", unixPath, MAX_PATH);
  // A length of MAX_PATH or more is the size needed, meaning the path did not fit.
  if (length == 0 || length >= MAX_PATH || unixPath[0] != L'/') return {};
  std::wstring path = std::wstring(L"Z:") + unixPath;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

KernelHandle OpenKept() {
  std::wstring path = KeptFile();
  if (path.empty()) return {};
  // Sharing for writing is needed as the file may still be open for output.
  return KernelHandle(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

}  // namespace

std::optional<ULONGLONG> WineOutputSize() {
  KernelHandle file = OpenKept();
  LARGE_INTEGER size = {};
  if (!file || !GetFileSizeEx(file.Get(), &size)) return std::nullopt;
  return static_cast<ULONGLONG>(size.QuadPart);
}

std::vector<std::string> WineOutputOfThread(ULONGLONG offset, DWORD threadId) {
  std::vector<std::string> lines;
  KernelHandle file = OpenKept();
  LARGE_INTEGER from = {};
  from.QuadPart = static_cast<LONGLONG>(offset);
  if (!file || !SetFilePointerEx(file.Get(), from, nullptr, FILE_BEGIN)) return lines;
  std::string text;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);

  char lead[16] = {};
  // At least four digits: thread 0x24 gives "0024:".
  std::snprintf(lead, sizeof lead, "%04lx:", threadId);
  const std::string prefix = lead;
  for (size_t start = 0; start < text.size();) {
    // For "0024:trace" and a line break, end is 10 and the 5 characters after the prefix are kept.
    // A last line without a break runs to the end of the text.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, prefix.size(), prefix) == 0)
      lines.push_back(text.substr(start + prefix.size(), end - start - prefix.size()));
    start = end + 1;
  }
  return lines;
}
