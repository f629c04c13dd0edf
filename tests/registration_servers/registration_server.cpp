// A server that registers itself as installed controls do, each build (HELD_*) in its own way:
// see CMakeLists.txt. Its keys and values are what harvest's tests expect to read back.
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <string>

namespace {

HMODULE module = nullptr;

[[maybe_unused]] const wchar_t kCatidControl[] = L"{40FC6ED4-2438-11CF-A3DB-080036F12502}";
#if defined(HELD_CONTROL)
const wchar_t kClsid[] = L"{3A7C9E15-62B8-4D40-B3F1-8C5D0E2A9F74}";
const wchar_t kName[] = L"Held SelfReg Control";
#elif defined(HELD_VALUES)
const wchar_t kClsid[] = L"{5E8B1F27-0C4D-4A93-B6E2-1D7F3A9C5B08}";
const wchar_t kName[] = L"Held Values";
#else
[[maybe_unused]] const wchar_t kClsid[] = L"{7C2D4E96-A1B3-4F58-8D07-E6F9B2C41A35}";
[[maybe_unused]] const wchar_t kName[] = L"Held Partial";
#endif

[[maybe_unused]] std::wstring ModulePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  return path;
}

class Key {
 public:
  Key(HKEY parent, const std::wstring& path) {
    status_ = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
  }
  ~Key() {
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool Ok() const { return status_ == ERROR_SUCCESS; }
  HKEY Get() const { return key_; }
  bool Raw(const wchar_t* name, DWORD type, const void* data, size_t size) {
    return Ok() && RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) ==
                       ERROR_SUCCESS;
  }
  bool Set(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
    return Raw(name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  bool Set(const wchar_t* name, DWORD number) { return Raw(name, REG_DWORD, &number, sizeof number); }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_ = ERROR_INVALID_HANDLE;
};

[[maybe_unused]] std::wstring ClassKey() { return std::wstring(L"CLSID\\") + kClsid; }

[[maybe_unused]] bool RegisterServerKey(Key& cls) {
  Key inproc(cls.Get(), L"InprocServer32");
  return cls.Set(nullptr, kName) && inproc.Set(nullptr, ModulePath()) && inproc.Set(L"ThreadingModel", L"Apartment");
}

#if defined(HELD_CONTROL)
HRESULT Register() {
  Key cls(HKEY_CLASSES_ROOT, ClassKey());
  if (!RegisterServerKey(cls)) return SELFREG_E_CLASS;
  Key progId(cls.Get(), L"ProgID"), independent(cls.Get(), L"VersionIndependentProgID");
  Key control(cls.Get(), L"Control"), category(cls.Get(), std::wstring(L"Implemented Categories\\") + kCatidControl);
  Key misc(cls.Get(), L"MiscStatus"), content(cls.Get(), L"MiscStatus\\1");
  Key typeLib(cls.Get(), L"TypeLib"), version(cls.Get(), L"Version");
  if (!progId.Set(nullptr, L"Held.SelfReg.1") || !independent.Set(nullptr, L"Held.SelfReg") || !control.Ok() ||
      !category.Ok() || !misc.Set(nullptr, L"0") || !content.Set(nullptr, L"131473") ||
      !typeLib.Set(nullptr, L"{6D1F3C2A-8B47-4E59-9C0A-2F4B7E81D3A1}") || !version.Set(nullptr, L"1.2"))
    return SELFREG_E_CLASS;
  Key versioned(HKEY_CLASSES_ROOT, L"Held.SelfReg.1"), versionedClass(HKEY_CLASSES_ROOT, L"Held.SelfReg.1\\CLSID");
  Key plain(HKEY_CLASSES_ROOT, L"Held.SelfReg"), plainClass(HKEY_CLASSES_ROOT, L"Held.SelfReg\\CLSID");
  Key current(HKEY_CLASSES_ROOT, L"Held.SelfReg\\CurVer");
  if (!versioned.Set(nullptr, kName) || !versionedClass.Set(nullptr, kClsid) || !plain.Set(nullptr, kName) ||
      !plainClass.Set(nullptr, kClsid) || !current.Set(nullptr, L"Held.SelfReg.1"))
    return SELFREG_E_CLASS;
  ITypeLib* library = nullptr;
  const HRESULT loaded = LoadTypeLibEx(ModulePath().c_str(), REGKIND_REGISTER, &library);
  if (FAILED(loaded)) return SELFREG_E_TYPELIB;
  library->Release();
  return S_OK;
}

HRESULT Unregister() {
  for (const std::wstring& key : {ClassKey(), std::wstring(L"Held.SelfReg.1"), std::wstring(L"Held.SelfReg")})
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  const GUID libid = {0x6D1F3C2A, 0x8B47, 0x4E59, {0x9C, 0x0A, 0x2F, 0x4B, 0x7E, 0x81, 0xD3, 0xA1}};
  UnRegisterTypeLib(libid, 1, 2, 0, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  return S_OK;
}
#elif defined(HELD_VALUES)
HRESULT Register() {
  Key cls(HKEY_CLASSES_ROOT, ClassKey());
  if (!RegisterServerKey(cls)) return SELFREG_E_CLASS;
  Key values(cls.Get(), L"Values");
  const std::wstring path = ModulePath();
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\') + 1);
  const wchar_t names[] = L"one\0\u03A9mega\0[three]\0";
  const BYTE bytes[] = {0x00, 0x01, 0xFE, 0xFF};
  const ULONGLONG big = 0x0123456789ABCDEFULL;
  const wchar_t lines[] = L"first\r\nsecond";
  if (!values.Set(L"Expand", L"%ProgramFiles%\\Held\\[data].dat", REG_EXPAND_SZ) ||
      !values.Set(L"Count", DWORD{0x8000002A}) || !values.Raw(L"Names", REG_MULTI_SZ, names, sizeof names) ||
      !values.Raw(L"Bytes", REG_BINARY, bytes, sizeof bytes) || !values.Raw(L"Big", REG_QWORD, &big, sizeof big) ||
      !values.Raw(L"Nothing", REG_NONE, nullptr, 0) || !values.Set(L"Lines", lines) ||
      !values.Set(L"Quote\"d\\Name", L"C:\\dir\\\"x\" \u03A9mega") || !values.Set(L"Help", folder + L"help\\") ||
      !values.Set(nullptr, L"Server at " + path))
    return SELFREG_E_CLASS;
  // Not class registration: a setting of the user's and one of the machine's.
  Key user(HKEY_CURRENT_USER, L"Software\\HeldValues\\Settings"), machine(HKEY_LOCAL_MACHINE, L"Software\\HeldValues");
  if (!user.Set(L"Level", DWORD{3}) || !machine.Set(L"Installed", folder)) return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT Unregister() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\HeldValues");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\HeldValues");
  return S_OK;
}
#elif defined(HELD_SILENT)
HRESULT Register() { return S_FALSE; }
HRESULT Unregister() { return S_OK; }
#elif defined(HELD_NEEDS)
extern "C" __declspec(dllimport) int NeededValue();
HRESULT Register() { return NeededValue() ? S_OK : E_FAIL; }
HRESULT Unregister() { return S_OK; }
#elif defined(HELD_NO_ENTRY)
#else
// A registration that ends after its first key: it fails, crashes or never returns.
HRESULT Register() {
  Key cls(HKEY_CLASSES_ROOT, ClassKey());
  if (!cls.Set(nullptr, kName)) return E_FAIL;
#if defined(HELD_FAILS)
  return SELFREG_E_CLASS;
#elif defined(HELD_CRASH)
  *static_cast<volatile int*>(nullptr) = 1;
  return S_OK;
#else
  for (;;) Sleep(INFINITE);
#endif
}
HRESULT Unregister() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey().c_str());
  return S_OK;
}
#endif

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) module = instance;
  return TRUE;
}

// A server in name: it registers a class but serves none.
STDAPI DllGetClassObject(REFCLSID, REFIID, void** object) {
  *object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}
STDAPI DllCanUnloadNow() { return S_OK; }

#if defined(HELD_NO_ENTRY)
extern "C" int HeldNothing() { return 0; }
#else
STDAPI DllRegisterServer() { return Register(); }
STDAPI DllUnregisterServer() { return Unregister(); }
#endif
