/*
 * Creates a registry key for a test, sets values in it or below it, and removes it with the
 * object. The constructor, the setters and the destructor share one root, path and view. Whatever
 * the path held before goes too, so it must be one that the test owns.
 */
#include "support/scratch_key.h"

#include <gtest/gtest.h>

#include "common/guid_text.h"
#include "common/utf8.h"

ScratchKey::ScratchKey(HKEY root, std::wstring path, REGSAM view) : root_(root), path_(std::move(path)), view_(view) {
  RegKey key;
  EXPECT_EQ(RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
}

ScratchKey::~ScratchKey() {
  RegKey key;
  // With a null subkey this empties the opened key but leaves the key itself. The handle is then
  // closed and RegDeleteKeyExW, which can't delete a key that has subkeys, removes the empty key.
  if (RegOpenKeyExW(root_, path_.c_str(), 0, KEY_ALL_ACCESS | view_, key.Put()) == ERROR_SUCCESS)
    RegDeleteTreeW(key.Get(), nullptr);
  key.Reset();
  RegDeleteKeyExW(root_, path_.c_str(), view_, 0);
}

namespace {

void SetValue(HKEY root, const std::wstring& path, REGSAM view, const wchar_t* name, DWORD type, const void* data,
              DWORD size) {
  RegKey key;
  // Opens the key if it exists and creates it otherwise, so a key below needs no step of its own.
  ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

}  // namespace

void ScratchKey::Set(const wchar_t* name, const std::wstring& text, const wchar_t* below) {
  SetValue(root_, below ? path_ + L"\\" + below : path_, view_, name, REG_SZ, text.c_str(),
           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void ScratchKey::Set(const wchar_t* name, DWORD value, const wchar_t* below) {
  SetValue(root_, below ? path_ + L"\\" + below : path_, view_, name, REG_DWORD, &value, sizeof value);
}

ScratchProgId::ScratchProgId(const std::wstring& progId, const CLSID& clsid) : key_(HKEY_CLASSES_ROOT, progId) {
  wchar_t text[40] = {};
  StringFromGUID2(clsid, text, 40);
  // The null name writes the default value of the CLSID subkey. The destructor of key_ later
  // removes the ProgID with it.
  key_.Set(nullptr, text, L"CLSID");
}

std::wstring CompatibilityKey(const CLSID& clsid) {
  return L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\" + Utf8ToWide(GuidText(clsid));
}
