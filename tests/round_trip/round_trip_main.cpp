// The Windows half of the round trip of IDL (tests/round_trip/round_trip.cmake runs it under
// Wine and widl on the host in between):
//   idl_round_trip list                          the files of the system folder that hold a library
//   idl_round_trip idl LIBRARY --output OUTPUT   the library as IDL, into OUTPUT
//   idl_round_trip compare ORIGINAL COPY         the differences between the two libraries
// Exit codes: 0 done and, for compare, the same library; 1 the libraries differ; 2 a failure.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "present/idl_writer.h"
#include "support/library_comparison.h"
#include "typelib/full_reader.h"
#include "typelib/type_services.h"

namespace {

std::string Utf8(const std::wstring& wide) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<size_t>(bytes - 1) : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), bytes, nullptr, nullptr);
  return text;
}

int List() {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((std::wstring(folder) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 2;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::wstring path = std::wstring(folder) + L"\\" + found.cFileName;
    TypeLibPtr library;
    if (SUCCEEDED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put())) && library)
      std::printf("%s\n", Utf8(path).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return 0;
}

int Dump(const wchar_t* library, const wchar_t* output) {
  FullLibrary full;
  if (ErrorCode rc = ReadFullLibraryFile(library, full); rc < 0) {
    std::fprintf(stderr, "%s: could not read the library (%d)\n", Utf8(library).c_str(), rc);
    return 2;
  }
  std::string idl = LibraryIdl(full);
  FILE* file = _wfopen(output, L"wb");
  if (!file) return 2;
  bool written = std::fwrite(idl.data(), 1, idl.size(), file) == idl.size();
  return std::fclose(file) == 0 && written ? 0 : 2;
}

int Compare(const wchar_t* originalPath, const wchar_t* copyPath) {
  FullLibrary original, copy;
  if (ReadFullLibraryFile(originalPath, original) < 0 || ReadFullLibraryFile(copyPath, copy) < 0) {
    std::fprintf(stderr, "could not read both libraries\n");
    return 2;
  }
  LibraryComparison comparison = CompareLibraries(original, copy);
  for (const std::string& allowance : comparison.allowances) std::printf("  kept as widl leaves them: %s\n", allowance.c_str());
  for (const std::string& difference : comparison.differences) std::printf("  differs: %s\n", difference.c_str());
  std::printf("%s: %zu types, %s\n", Utf8(originalPath).c_str(), original.types.size(),
              comparison.differences.empty() ? "the same library" : "NOT the same library");
  return comparison.differences.empty() ? 0 : 1;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || FAILED(CoInitialize(nullptr))) return 2;
  std::wstring command = argc > 1 ? argv[1] : L"";
  int rc = 2;
  if (command == L"list" && argc == 2) rc = List();
  else if (command == L"idl" && argc == 5 && std::wstring(argv[3]) == L"--output") rc = Dump(argv[2], argv[4]);
  else if (command == L"compare" && argc == 4) rc = Compare(argv[2], argv[3]);
  else std::fprintf(stderr, "usage: idl_round_trip list | idl LIBRARY --output OUTPUT | compare ORIGINAL COPY\n");
  CoUninitialize();
  LocalFree(argv);
  return rc;
}
