#pragma once
// Header only: what doctor's steps ask of a process of the view's architecture.
#include <windows.h>

#include <optional>
#include <string>

#include "discovery/registry_view.h"

// What a process of the view's architecture must do for a step: a library that crashes the
// platform's loader, a manifest of the other machine, a control's code. The console program
// runs each in a worker; a test may run them in-process (discovery/doctor_isolated.h).
struct LibraryIdentity {
  HRESULT loaded = E_FAIL;  // LoadTypeLibEx's result
  std::string problem;      // set when the worker crashed or stalled instead
  GUID libid{};
  WORD major = 0, minor = 0;
  bool declaresClass = false;  // GetTypeInfoOfGuid of the class succeeded
};
struct Creation {
  std::string problem;     // the worker crashed, stalled or could not be started; else empty
  DWORD loadError = 0;     // LoadLibraryEx's error, 0 when the server loaded
  HRESULT classObject = E_FAIL;  // DllGetClassObject for IClassFactory
  std::optional<bool> licenceVerified;  // IClassFactory2's LICINFO.fLicVerified
  std::optional<bool> runtimeKey;       // LICINFO.fRuntimeKeyAvail
  HRESULT instance = E_FAIL;            // CreateInstance
  std::string unavailable;  // no process of the view's architecture is at hand (why): nothing was tried
};
class DoctorHelpers {
 public:
  virtual ~DoctorHelpers() = default;
  // CreateActCtxW for the server's manifest resource 2, in a process of the view's
  // architecture: 0 when the context is made, else the platform's error; none when no such
  // process is at hand (why goes to *unavailable).
  virtual std::optional<DWORD> ActivationContext(const std::wstring& server, RegistryView view,
                                                 std::string* unavailable) = 0;
  // LoadTypeLibEx(REGKIND_NONE) of a path (a resource index may end it), asked for the class.
  virtual LibraryIdentity ReadLibrary(const std::wstring& path, const CLSID& clsid) = 0;
  // Loads the server, asks DllGetClassObject for the class factory and creates an instance, in
  // a process of the view's architecture.
  virtual Creation Create(const CLSID& clsid, const std::wstring& server, RegistryView view) = 0;
};
