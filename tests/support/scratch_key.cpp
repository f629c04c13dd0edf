#include "support/scratch_key.h"

#include <gtest/gtest.h>

#include "common/guid_text.h"
#include "common/utf8.h"

ScratchKey::ScratchKey(HKEY root, std::wstring path, REGSAM view) : root_(root), path_(std::move(path)), view_(view) {
  EXPECT_EQ(RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, key_.Put(), nullptr),
            ERROR_SUCCESS);
}

ScratchKey::~ScratchKey() {
  key_.Reset();
  RegDeleteKeyExW(root_, path_.c_str(), view_, 0);
}

void ScratchKey::Set(const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key_.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void ScratchKey::Set(const wchar_t* name, DWORD value) {
  RegSetValueExW(key_.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::wstring CompatibilityKey(const CLSID& clsid) {
  return L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\" + Utf8ToWide(GuidText(clsid));
}
