#include "support/foreign_folder.h"

#include <gtest/gtest.h>

ForeignFolder::ForeignFolder() {
  static int made = 0;
  wchar_t temp[MAX_PATH] = {};
  DWORD length = GetTempPathW(MAX_PATH, temp);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, static_cast<DWORD>(MAX_PATH));
  // Process ids come back soon under Wine, and a folder that an earlier process couldn't remove
  // may carry this one's name: the next number is taken then.
  for (;;) {
    name_ = L"\u6d4b\u8bd5-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);  // 测试
    path_ = temp + name_;
    if (CreateDirectoryW(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "no folder " << GetLastError();
}

ForeignFolder::~ForeignFolder() {
  for (const std::wstring& copy : copies_) DeleteFileW(copy.c_str());
  EXPECT_TRUE(RemoveDirectoryW(path_.c_str())) << "a copy in it is still open: " << GetLastError();
}

std::wstring ForeignFolder::Copy(const std::wstring& source) {
  std::wstring copy = path_ + L"\\" + source.substr(source.find_last_of(L"\\/") + 1);
  EXPECT_TRUE(CopyFileW(source.c_str(), copy.c_str(), TRUE)) << GetLastError();
  copies_.push_back(copy);
  return copy;
}

std::string AnsiText(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? size : 1, '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
  narrow.resize(narrow.size() - 1);
  return narrow;
}
