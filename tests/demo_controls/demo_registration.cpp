// Registers a demo control the way an installed control registers itself: its class in the
// control category with its in-process server and library, and its interfaces by name.
#include "demo_server.h"

#include <oleauto.h>
#include <olectl.h>

#include <string>

namespace {

// Writes and removes the HKEY_CLASSES_ROOT keys that describe demoClass, so the same code serves
// whichever control supplies that table. Registration handles the type library first, if there is
// one, then the class key, then the interface keys, which replace what the library's registration
// wrote for them. Failed registry writes surface as false and end as SELFREG_E_CLASS.
// Unregistration walks the same table.
const wchar_t kCatidControl[] = L"{40FC6ED4-2438-11CF-A3DB-080036F12502}";
const wchar_t kAutomationProxy[] = L"{00020424-0000-0000-C000-000000000046}";

std::wstring GuidText(const GUID& guid) {
  // A GUID in braces takes 38 characters and its terminator one more, so 40 is enough.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// Holds one registry key open for its lifetime, creating it if needed. Set returns false on a key
// that failed to open, so a caller can check the first write instead of the constructor.
class Key {
 public:
  Key(HKEY parent, const std::wstring& path) {
    status_ = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
  }
  ~Key() {
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  bool Ok() const { return status_ == ERROR_SUCCESS; }
  HKEY Get() const { return key_; }
  bool Set(const wchar_t* name, const std::wstring& value) {
    // REG_SZ data is sized in bytes with its terminator: "1.0" takes (3 + 1) * 2 = 8.
    auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return Ok() && RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
                       ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_ = ERROR_INVALID_HANDLE;
};

std::wstring ModulePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(demoModule, path, MAX_PATH);
  return path;
}

bool RegisterClassKey(const std::wstring& server) {
  const std::wstring clsidKey = L"CLSID\\" + GuidText(demoClass.clsid);
  Key cls(HKEY_CLASSES_ROOT, clsidKey);
  if (!cls.Set(nullptr, demoClass.fullName)) return false;
  Key inproc(cls.Get(), L"InprocServer32");
  if (!inproc.Set(nullptr, server) || !inproc.Set(L"ThreadingModel", L"Apartment")) return false;
  Key category(cls.Get(), std::wstring(L"Implemented Categories\\") + kCatidControl);
  Key control(cls.Get(), L"Control");
  // These two keys carry no value, their presence being the mark, so there is no Set whose result
  // would show a failure.
  if (!category.Ok() || !control.Ok()) return false;
  if (demoClass.typeLib) {
    Key typeLib(cls.Get(), L"TypeLib");
    Key version(cls.Get(), L"Version");
    if (!typeLib.Set(nullptr, GuidText(*demoClass.typeLib)) || !version.Set(nullptr, L"1.0")) return false;
  }
  return true;
}

bool RegisterInterfaceKeys() {
  for (size_t i = 0; i < demoClass.interfaceCount; ++i) {
    const DemoInterfaceKey& entry = demoClass.interfaces[i];
    const std::wstring path = L"Interface\\" + GuidText(entry.iid);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());  // a name written before must not survive
    Key key(HKEY_CLASSES_ROOT, path);
    if (!key.Ok()) return false;
    if (entry.name && !key.Set(nullptr, entry.name)) return false;
    // The delete above also took any TypeLib subkey that the library's registration had made, so
    // it is written again here.
    if (demoClass.typeLib) {
      Key typeLib(key.Get(), L"TypeLib");
      if (!typeLib.Set(nullptr, GuidText(*demoClass.typeLib)) || !typeLib.Set(L"Version", L"1.0")) return false;
    }
    if (entry.automation) {
      Key proxy(key.Get(), L"ProxyStubClsid32");
      if (!proxy.Set(nullptr, kAutomationProxy)) return false;
    }
  }
  return true;
}

}  // namespace

STDAPI DllRegisterServer() {
  std::wstring server = ModulePath();
  if (demoClass.typeLib) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadDemoTypeLib(&library);
    if (FAILED(hr)) return hr;
    hr = RegisterTypeLib(library, server.data(), nullptr);
    library->Release();
    if (FAILED(hr)) return hr;
  }
  // After the library, whose registration names only some of the interfaces.
  if (!RegisterClassKey(server) || !RegisterInterfaceKeys()) return SELFREG_E_CLASS;
  return S_OK;
}

STDAPI DllUnregisterServer() {
  // Delete results are ignored, so a control that is only partly registered, or not at all, still
  // unregisters with S_OK.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(demoClass.clsid)).c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(demoClass.clsid)).c_str());
  for (size_t i = 0; i < demoClass.interfaceCount; ++i) {
    const std::wstring path = L"Interface\\" + GuidText(demoClass.interfaces[i].iid);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  }
  // Version 1.0 must match what registration wrote, and the platform flag follows the bitness of
  // this build.
  if (demoClass.typeLib) UnRegisterTypeLib(*demoClass.typeLib, 1, 0, LOCALE_NEUTRAL, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  return S_OK;
}
