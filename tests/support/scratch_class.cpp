#include "support/scratch_class.h"

#include <gtest/gtest.h>

#include "common/scoped.h"
#include "common/text.h"

ScratchClass::ScratchClass() {
  EXPECT_EQ(CoCreateGuid(&clsid_), S_OK);
  CoTaskText text;
  EXPECT_EQ(StringFromCLSID(clsid_, text.Put()), S_OK);
  clsidText_ = ToNarrow(text.Get());
}

ScratchClass::~ScratchClass() {
  RegKey classes;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS, classes.Put()) == ERROR_SUCCESS)
    RegDeleteTreeA(classes.Get(), clsidText_.c_str());
}

std::string ScratchClass::KeyPath(const char* below) const {
  std::string path = "CLSID\\" + clsidText_;
  if (below) path += std::string("\\") + below;
  return path;
}

void ScratchClass::RegisterWithoutServer() {
  RegKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, KeyPath(nullptr).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.Put(), nullptr),
            ERROR_SUCCESS);
}

void ScratchClass::RegisterServerWithoutValue() {
  RegKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, KeyPath("InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
}

void ScratchClass::RegisterServer(const std::string& path, DWORD type) {
  RegisterServerBytes(std::string(path.c_str(), path.size() + 1), type);
}

void ScratchClass::RegisterServerBytes(const std::string& bytes, DWORD type) {
  RegKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, KeyPath("InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key.Get(), "", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
}

void ScratchClass::RegisterAsControl(const std::wstring& name) {
  const std::string categoryKey = KeyPath("Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}");
  RegKey key, category;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, KeyPath(nullptr).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.Put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key.Get(), L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                           static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, categoryKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            category.Put(), nullptr),
            ERROR_SUCCESS);
}
