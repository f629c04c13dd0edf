#pragma once
// A class registered for one test under HKEY_CLASSES_ROOT\CLSID, in the registry view of the
// test's own architecture. (Wine does not merge HKEY_CURRENT_USER\Software\Classes into
// HKEY_CLASSES_ROOT, so the class is written where the program reads it.) Its CLSID is made up
// per object, so tests that run at the same time (both architectures share one prefix) never
// meet; the key goes on destruction.
#include <windows.h>

#include <string>

class ScratchClass {
 public:
  // In the registry view of this process, or in the one that view names (KEY_WOW64_32KEY or
  // KEY_WOW64_64KEY).
  explicit ScratchClass(REGSAM view = 0);
  // Under a CLSID of the test's own choosing, for output that must read the same in every run.
  explicit ScratchClass(const CLSID& clsid, REGSAM view = 0);
  ~ScratchClass();
  ScratchClass(const ScratchClass&) = delete;
  ScratchClass& operator=(const ScratchClass&) = delete;

  const CLSID& Clsid() const { return clsid_; }

  // Creates the class key alone, with no InprocServer32 below it.
  void RegisterWithoutServer();
  // Creates InprocServer32 with no default value.
  void RegisterServerWithoutValue();
  // Sets InprocServer32's default value; type is REG_SZ or REG_EXPAND_SZ.
  void RegisterServer(const std::string& path, DWORD type = REG_SZ);
  void RegisterServer(const std::wstring& path, DWORD type = REG_SZ);
  // Sets LocalServer32's default value, the command line of a program that serves the class;
  // type is REG_SZ or REG_EXPAND_SZ.
  void RegisterLocalServer(const std::wstring& commandLine, DWORD type = REG_SZ);
  // Sets the default value to exactly these bytes, terminator or not.
  void RegisterServerBytes(const std::string& bytes, DWORD type = REG_SZ);
  // Gives the class its name and puts it in the control category, where the catalogue finds it.
  void RegisterAsControl(const std::wstring& name);
  // Sets a text value of the class key itself (or of a key below it).
  void SetValue(const wchar_t* name, const std::wstring& value, const wchar_t* below = nullptr);

 private:
  std::wstring KeyPath(const wchar_t* below) const;
  void SetDefault(const wchar_t* below, const std::wstring& text, DWORD type);
  // The key, created if it is missing; fails the test if it can't be.
  HKEY CreateKey(const wchar_t* below) const;
  CLSID clsid_{};
  std::wstring clsidText_;
  REGSAM view_ = 0;
};
