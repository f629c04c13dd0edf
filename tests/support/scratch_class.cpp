#include "support/scratch_class.h"

#include <gtest/gtest.h>

#include "common/scoped.h"

ScratchClass::ScratchClass(REGSAM view) : view_(view) {
  EXPECT_EQ(CoCreateGuid(&clsid_), S_OK);
  // The registry enumerates a key's subkeys by index in sorted order, so a key added or removed
  // before the index that another test's walk of CLSID has reached shows it a class twice or
  // hides one. Made-up classes sort after every real one and shift no real class.
  clsid_.Data1 = 0xFFFFFFFF;
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  wchar_t text[40] = {};
  EXPECT_GT(StringFromGUID2(clsid_, text, 40), 0);
  clsidText_ = text;
}

ScratchClass::ScratchClass(const CLSID& clsid, REGSAM view) : clsid_(clsid), view_(view) {
  wchar_t text[40] = {};
  EXPECT_GT(StringFromGUID2(clsid_, text, 40), 0);
  clsidText_ = text;
}

ScratchClass::~ScratchClass() {
  RegKey classes;
  // Opens the parent key and deletes the class's subtree by name. For an object that registered
  // nothing there is no such subtree, and the ignored result makes that harmless.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS | view_, classes.Put()) == ERROR_SUCCESS)
    RegDeleteTreeW(classes.Get(), clsidText_.c_str());
}

// A null below gives the class key itself; L"InprocServer32" gives the key of that name under it.
std::wstring ScratchClass::KeyPath(const wchar_t* below) const {
  std::wstring path = L"CLSID\\" + clsidText_;
  if (below) path += std::wstring(L"\\") + below;
  return path;
}

// The caller owns the handle, so each caller puts it in a RegKey. Missing keys on the way are
// created too: writing InprocServer32 needs no class key beforehand. On failure the result is
// null.
HKEY ScratchClass::CreateKey(const wchar_t* below) const {
  HKEY key = nullptr;
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, KeyPath(below).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, &key,
                      nullptr),
      ERROR_SUCCESS);
  return key;
}

void ScratchClass::RegisterWithoutServer() { RegKey key(CreateKey(nullptr)); }

void ScratchClass::RegisterServerWithoutValue() { RegKey key(CreateKey(L"InprocServer32")); }

void ScratchClass::RegisterServer(const std::string& path, DWORD type) {
  // The extra byte is the terminator: a path of 5 characters is stored from 6 bytes.
  RegisterServerBytes(std::string(path.c_str(), path.size() + 1), type);
}

void ScratchClass::RegisterServer(const std::wstring& path, DWORD type) { SetDefault(L"InprocServer32", path, type); }

void ScratchClass::RegisterLocalServer(const std::wstring& commandLine, DWORD type) {
  SetDefault(L"LocalServer32", commandLine, type);
}

void ScratchClass::SetDefault(const wchar_t* below, const std::wstring& text, DWORD type) {
  RegKey key(CreateKey(below));
  ASSERT_EQ(RegSetValueExW(key.Get(), L"", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

void ScratchClass::RegisterServerBytes(const std::string& bytes, DWORD type) {
  RegKey key(CreateKey(L"InprocServer32"));
  ASSERT_EQ(RegSetValueExA(key.Get(), "", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

void ScratchClass::RegisterAsControl(const std::wstring& name) {
  RegKey key(CreateKey(nullptr));
  ASSERT_EQ(RegSetValueExW(key.Get(), L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                           static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  // The category is marked by the key's presence, so no value is set in it.
  RegKey category(CreateKey(L"Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}"));
}

void ScratchClass::SetValue(const wchar_t* name, const std::wstring& value, const wchar_t* below) {
  RegKey key(CreateKey(below));
  ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}
