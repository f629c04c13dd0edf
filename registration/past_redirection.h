#pragma once
// Implemented in registration/past_redirection.cpp; used by registration/harvest_capture.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include "registration/captured_registration.h"

// The subkeys of the places a registration writes to (HKCR and its CLSID, Interface, TypeLib,
// AppID, Component Categories; HKLM\Software; HKCU\Software and its Classes), in both views.
// A write that names a view (KEY_WOW64_32KEY, KEY_WOW64_64KEY) is not redirected under Wine 8:
// its oleaut32 registers a library's interfaces in both views that way.
class RegistryNames {
 public:
  static RegistryNames Read();
  // The keys that are new since this reading, read whole and then deleted from the real registry.
  std::vector<CapturedKey> TakeNewKeys() const;

 private:
  struct Place {
    HKEY root;
    RegistryRoot capturedRoot;
    const wchar_t* path;
    REGSAM view;
    std::vector<std::wstring> names;
  };
  std::vector<Place> places_;
};
