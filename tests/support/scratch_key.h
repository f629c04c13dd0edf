#pragma once
// A key written for one test under a root of the registry, in a view, and removed afterwards.
#include <windows.h>

#include <string>

#include "common/scoped.h"

class ScratchKey {
 public:
  ScratchKey(HKEY root, std::wstring path, REGSAM view = 0);
  ~ScratchKey();
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  void Set(const wchar_t* name, const std::wstring& text);
  void Set(const wchar_t* name, DWORD value);

 private:
  HKEY root_;
  std::wstring path_;
  REGSAM view_;
  RegKey key_;
};

// The key of a class's ActiveX compatibility flags (its kill bit among them).
std::wstring CompatibilityKey(const CLSID& clsid);
