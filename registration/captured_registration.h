#pragma once
// Implemented in registration/ (the capture and what it adds up to).
#include <windows.h>

#include <string>
#include <vector>

// What a server's DllRegisterServer wrote, read back from the scratch tree its writes were
// redirected into: the keys by root, as the server wrote them.
enum class RegistryRoot { ClassesRoot, LocalMachine, CurrentUser, Users };

// "HKEY_CLASSES_ROOT" and the like, and "HKCR", "HKLM", "HKCU", "HKU".
inline const wchar_t* RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return L"HKEY_CLASSES_ROOT";
    case RegistryRoot::LocalMachine: return L"HKEY_LOCAL_MACHINE";
    case RegistryRoot::CurrentUser: return L"HKEY_CURRENT_USER";
    case RegistryRoot::Users: return L"HKEY_USERS";
  }
  return L"";
}

inline const wchar_t* RootShortName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return L"HKCR";
    case RegistryRoot::LocalMachine: return L"HKLM";
    case RegistryRoot::CurrentUser: return L"HKCU";
    case RegistryRoot::Users: return L"HKU";
  }
  return L"";
}

struct CapturedValue {
  std::wstring name;        // empty for the default value
  DWORD type = REG_NONE;    // REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ, ...
  std::vector<BYTE> data;   // the bytes as the registry holds them
};

struct CapturedKey {
  RegistryRoot root = RegistryRoot::ClassesRoot;
  std::wstring path;        // below the root, without a leading backslash
  std::vector<CapturedValue> values;
};

struct CapturedRegistration {
  std::wstring file;        // the server's full path
  WORD machine = 0;         // IMAGE_FILE_MACHINE_* of the server's PE header
  HRESULT result = E_FAIL;  // DllRegisterServer's answer
  bool complete = false;    // DllRegisterServer returned a success code
  std::vector<CapturedKey> keys;  // every key written, parents before children
  std::wstring loadedPath;  // the loaded module's own name (GetModuleFileNameW), which servers register
  // Keys that the registration wrote into the real registry past the redirection (under Wine 8 a
  // write that names a view, as its oleaut32 registers interfaces in both views), found new
  // after it, read and deleted.
  std::vector<CapturedKey> pastRedirection;
  // Places that changed past the redirection in a way that can't be told from what was there
  // before ("HKCR\\Interface (32-bit view)"): what was written there is left.
  std::vector<std::wstring> changedPastRedirection;
};

// What the keys add up to, as a host reads them.
struct RegisteredClass {
  std::wstring clsid;       // braced
  std::wstring name;        // the class key's default value
  std::wstring server;      // InprocServer32's default value (LocalServer32's when no InprocServer32)
  std::wstring threadingModel;  // empty when none is registered
  std::wstring progId, versionIndependentProgId;
  bool control = false;     // a Control subkey
  std::vector<std::pair<std::wstring, DWORD>> miscStatus;  // "" for MiscStatus's default, else the aspect ("1", "2", "4", "8")
  std::wstring typeLib;     // the class's TypeLib value (a braced LIBID)
  std::wstring version;     // the class's Version value
  std::vector<std::wstring> categories;  // braced CATIDs under Implemented Categories
};

// Named apart from discovery's RegisteredLibrary (a library as HKCR\TypeLib holds it): two
// classes of one name in one program break the templates both instantiate.
struct RegisteredTypeLibrary {
  std::wstring libid;       // braced
  std::wstring version;     // "1.0"
  std::wstring locale;      // the lcid subkey, "0" usually
  std::wstring win32, win64;  // the paths, empty when not written
  std::wstring flags;       // FLAGS as written (decimal LIBFLAGS)
  std::wstring helpDir;
  std::wstring name;        // the version key's default value
};

struct RegisteredInterface {
  std::wstring iid;         // braced
  std::wstring name;
  std::wstring proxyStubClsid32;
  std::wstring typeLib;     // the interface's TypeLib default value (a braced LIBID)
  std::wstring typeLibVersion;
};

struct RegistrationSummary {
  std::vector<RegisteredClass> classes;
  std::vector<RegisteredTypeLibrary> typeLibraries;
  std::vector<RegisteredInterface> interfaces;
  std::vector<CapturedKey> alsoWritten;  // keys outside the class registration
};
