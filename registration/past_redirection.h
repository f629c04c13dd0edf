#pragma once
// Implemented in registration/past_redirection.cpp; used by registration/harvest_capture.cpp.
#include <windows.h>

#include <string>
#include <vector>

#include "registration/captured_registration.h"

// The places a registration writes to (HKCR and its CLSID, Interface, TypeLib, AppID, Component
// Categories; HKLM\Software; HKCU\Software and its Classes), in both views, read by their
// subkey count and last write time: a write that names a view (KEY_WOW64_32KEY,
// KEY_WOW64_64KEY) is not redirected under Wine 8, whose oleaut32 registers a library's
// interfaces in the other view that way. A reading of every name would cost a second for a
// registry of 20,000 interfaces.
class RegistryPlaces {
 public:
  static RegistryPlaces Read();
  // The keys new since this reading: when a place gained as many subkeys as it holds subkeys
  // written since, those are they, read whole and then deleted from the real registry; a place
  // that changed otherwise goes to *unclear ("HKCR\Interface (32-bit view)").
  std::vector<CapturedKey> TakeNewKeys(std::vector<std::wstring>* unclear) const;

 private:
  struct Place {
    HKEY root;
    RegistryRoot capturedRoot;
    const wchar_t* path;
    REGSAM view;
    DWORD subkeys = 0;
    FILETIME written{};
  };
  std::vector<Place> places_;
  ULONGLONG start_ = 0;  // when the reading was made, as a FILETIME
};
