#pragma once
// Implemented in registration/past_redirection.cpp; used by registration/harvest_capture.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include "registration/captured_registration.h"

// The places a registration writes to (HKCR and its CLSID, Interface, TypeLib, AppID, Component
// Categories; HKLM\Software; HKCU\Software and its Classes), in both views. A write that names a
// view (KEY_WOW64_32KEY, KEY_WOW64_64KEY) is not redirected under Wine 8: its oleaut32 registers
// a library's interfaces in the other view that way. The other view's places are read by their
// subkeys' names; this process's own, which are large (20,000 interfaces cost two seconds a
// reading under Wine) and which the platform's own writes leave alone, by their subkey count and
// last write time.
class RegistryNames {
 public:
  static RegistryNames Read();
  // The other view's keys that are new since this reading, read whole and then deleted from the
  // real registry.
  std::vector<CapturedKey> TakeNewKeys() const;
  // This view's places that gained or lost subkeys since this reading ("HKCR\Interface").
  std::vector<std::wstring> ChangedOwnPlaces() const;

 private:
  struct Place {
    HKEY root;
    RegistryRoot capturedRoot;
    const wchar_t* path;
    REGSAM view;
    bool own;
    std::vector<std::wstring> names;  // the other view's
    DWORD subkeys = 0;                // this view's
    FILETIME written{};
  };
  std::vector<Place> places_;
};
