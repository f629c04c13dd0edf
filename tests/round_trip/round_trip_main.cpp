// The Windows half of the round trip of IDL, besides ctrlscope-cli idl, which writes the IDL
// (tests/round_trip/round_trip.cmake runs both under Wine, and widl on the host in between):
//   idl_round_trip list                   the files of the system folder that hold a library
//   idl_round_trip write LIBRARY          writes a library that only the platform's writer makes
//   idl_round_trip compare ORIGINAL COPY  the differences between the two libraries
// Exit codes: 0 done and, for compare, the same library; 1 the libraries differ; 2 a failure.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "common/utf8.h"
#include "round_trip/written_library.h"
#include "support/library_comparison.h"
#include "typelib/full_reader.h"
#include "typelib/type_services.h"

namespace {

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
      std::printf("%s\n", WideToUtf8(path).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return 0;
}

int Write(const wchar_t* path) {
  HRESULT hr = WriteRoundTripLibrary(path);
  if (SUCCEEDED(hr)) return 0;
  std::fprintf(stderr, "%s: could not write the library (0x%08lX)\n", WideToUtf8(path).c_str(),
               static_cast<unsigned long>(hr));
  return 2;
}

int Compare(const wchar_t* originalPath, const wchar_t* copyPath) {
  FullLibrary original, copy;
  if (ReadFullLibraryFile(originalPath, original).Failed() || ReadFullLibraryFile(copyPath, copy).Failed()) {
    std::fprintf(stderr, "could not read both libraries\n");
    return 2;
  }
  LibraryComparison comparison = CompareLibraries(original, copy);
  for (const std::string& allowance : comparison.allowances)
    std::printf("  kept as widl leaves them: %s\n", allowance.c_str());
  for (const std::string& difference : comparison.differences) std::printf("  differs: %s\n", difference.c_str());
  std::printf("%s: %zu types, %s\n", WideToUtf8(originalPath).c_str(), original.types.size(),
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
  if (command == L"list" && argc == 2)
    rc = List();
  else if (command == L"write" && argc == 3)
    rc = Write(argv[2]);
  else if (command == L"compare" && argc == 4)
    rc = Compare(argv[2], argv[3]);
  else
    std::fprintf(stderr, "usage: idl_round_trip list | write LIBRARY | compare ORIGINAL COPY\n");
  CoUninitialize();
  LocalFree(argv);
  return rc;
}
