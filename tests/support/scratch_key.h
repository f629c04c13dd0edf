#pragma once
// A registry key written for one test under a root, in a view, and removed afterwards with all
// that is below it.
#include <windows.h>

#include <string>

#include "common/scoped.h"

class ScratchKey {
 public:
  ScratchKey(HKEY root, std::wstring path, REGSAM view = 0);
  ~ScratchKey();
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  // Sets a value of the key, or of a key below it (created when missing); null is the default.
  void Set(const wchar_t* name, const std::wstring& text, const wchar_t* below = nullptr);
  void Set(const wchar_t* name, DWORD value, const wchar_t* below = nullptr);

 private:
  HKEY root_;
  std::wstring path_;
  REGSAM view_;
};

// A ProgID key naming a class (HKEY_CLASSES_ROOT\<ProgID>\CLSID), with a CurVer when given.
class ScratchProgId {
 public:
  ScratchProgId(const std::wstring& progId, const CLSID& clsid);
  void SetCurVer(const std::wstring& current) { key_.Set(nullptr, current, L"CurVer"); }

 private:
  ScratchKey key_;
};

// The key of a class's ActiveX compatibility flags (its kill bit among them).
std::wstring CompatibilityKey(const CLSID& clsid);
