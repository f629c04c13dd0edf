/*
 * Finds fixture files beside the running program, whatever the current directory is, loads them as
 * type libraries and looks up types and variables by exact, case-sensitive name. The lookups pass
 * over entries whose description can't be read and give back owning pointers, empty when nothing
 * matches.
 */
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
std::wstring ProgramDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  // The trailing separator stays, since FixturePath appends to it directly. Without a separator
  // find_last_of gives npos, npos + 1 wraps to 0, and the result is "".
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}
}  // namespace

std::wstring FixturePath(const wchar_t* file) { return ProgramDir() + L"fixtures\\" + file; }

std::string FixturePathA(const char* file) {
  // Widens char by char, which is right for ASCII file names.
  std::wstring wide = FixturePath(std::wstring(file, file + strlen(file)).c_str());
  char narrow[MAX_PATH * 2] = {};
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}

TypeLibPtr LoadFixture(const wchar_t* file) {
  TypeLibPtr library;
  // REGKIND_NONE loads the library without registering it.
  HRESULT hr = LoadTypeLibEx(FixturePath(file).c_str(), REGKIND_NONE, library.Put());
  EXPECT_EQ(hr, S_OK) << "loading fixture";
  return library;
}

TypeInfoPtr FindTypeInfo(ITypeLib* library, const wchar_t* name) {
  UINT count = library->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    Bstr found;
    if (FAILED(library->GetDocumentation(i, found.Put(), nullptr, nullptr, nullptr))) continue;
    if (found.Get() && wcscmp(found.Get(), name) == 0) {
      TypeInfoPtr info;
      library->GetTypeInfo(i, info.Put());
      return info;
    }
  }
  return {};
}

VarDescPtr FindVar(ITypeInfo* type, const wchar_t* name) {
  TypeAttrPtr attr;
  if (FAILED(attr.Fetch(type))) return {};
  for (UINT i = 0; i < attr->cVars; ++i) {
    VarDescPtr var;
    if (FAILED(var.Fetch(type, i))) continue;
    Bstr found;
    type->GetDocumentation(var->memid, found.Put(), nullptr, nullptr, nullptr);
    if (found.Get() && wcscmp(found.Get(), name) == 0) return var;
  }
  return {};
}

std::wstring TempFilePath(const wchar_t* stem, const wchar_t* extension) {
  static unsigned counter = 0;
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  // The process id keeps test programs that run at once apart, the counter the calls within one.
  // No file is created here.
  return std::wstring(dir) + stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter) + extension;
}

std::string FileBytes(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
