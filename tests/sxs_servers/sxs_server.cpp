// An in-process server for the registration-free tests: its classes serve IUnknown from this
// file, and its DllRegisterServer writes what a control's registration writes (the class, its
// ProgIDs, MiscStatus, Control, TypeLib and Version, then the library through
// LoadTypeLibEx(REGKIND_REGISTER)). Which classes it has is chosen when it is built (SXS_*).
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <atomic>
#include <string>

namespace {

struct ClassEntry {
  const wchar_t* clsid;
  const wchar_t* threadingModel;  // null: none written
  const wchar_t* progId;
  const wchar_t* versionIndependentProgId;  // null: none
  const wchar_t* description;
  const wchar_t* miscStatus;         // the MiscStatus key's value; null: no key
  const wchar_t* miscStatusContent;  // MiscStatus\1; null: none
  const wchar_t* libid;
  bool control;
};

#if defined(SXS_GRID)
constexpr ClassEntry kClasses[] = {
    {L"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E04}", L"Apartment", L"Sxs.Grid.1", L"Sxs.Grid", L"Sxs Grid Control", L"0",
     L"131473", L"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E01}", true},
    {L"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E05}", L"Both", L"Sxs.GridPage.1", nullptr, L"Sxs Grid Page", nullptr, nullptr,
     L"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E01}", false},
};
#elif defined(SXS_CHART)
constexpr ClassEntry kClasses[] = {
    {L"{7A1C0E20-3B5D-4C2A-9E11-5A0B6C7D8E04}", nullptr, L"Sxs.Chart.1", L"Sxs.Chart", L"Sxs Chart Control", L"1",
     L"132497", L"{7A1C0E20-3B5D-4C2A-9E11-5A0B6C7D8E01}", true},
};
#elif defined(SXS_FREE)
constexpr ClassEntry kClasses[] = {
    {L"{7A1C0E30-3B5D-4C2A-9E11-5A0B6C7D8E04}", L"Free", L"Sxs.Free.1", nullptr, L"Sxs Free Worker", nullptr, nullptr,
     L"{7A1C0E30-3B5D-4C2A-9E11-5A0B6C7D8E01}", false},
};
#elif defined(SXS_NEUTRAL)
constexpr ClassEntry kClasses[] = {
    {L"{7A1C0E60-3B5D-4C2A-9E11-5A0B6C7D8E04}", L"Neutral", L"Sxs.Neutral.1", nullptr, L"Sxs Neutral Object", nullptr, nullptr,
     L"{7A1C0E60-3B5D-4C2A-9E11-5A0B6C7D8E01}", false},
};
#elif defined(SXS_LIBRARY_ONLY)
constexpr ClassEntry kClasses[] = {
    {L"{7A1C0E40-3B5D-4C2A-9E11-5A0B6C7D8E04}", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false},
};
#elif defined(SXS_CLASH)
// Claims the grid's ProgID for a class of its own.
constexpr ClassEntry kClasses[] = {
    {L"{7A1C0E50-3B5D-4C2A-9E11-5A0B6C7D8E04}", L"Apartment", L"Sxs.Grid.1", nullptr, L"Sxs Clash", nullptr, nullptr,
     L"{7A1C0E50-3B5D-4C2A-9E11-5A0B6C7D8E01}", false},
};
#endif

HMODULE g_module = nullptr;
std::atomic<long> g_objects{0};

#ifdef SXS_NEEDS_DEPENDENCY
extern "C" __declspec(dllimport) int NeededValue();
#endif

class Object final : public IUnknown {
 public:
  Object() { ++g_objects; }
  ~Object() { --g_objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<long> references_{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    Object* object = new Object();
    HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

#ifndef SXS_NO_REGISTRATION
std::wstring ModulePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(g_module, path, MAX_PATH);
  return path;
}

bool SetValue(const std::wstring& key, const wchar_t* name, const wchar_t* value) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return false;
  LONG set = ERROR_SUCCESS;
  if (value)
    set = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                         static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
  return set == ERROR_SUCCESS;
}
#endif

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
#ifdef SXS_NEEDS_DEPENDENCY
    static_cast<void>(NeededValue());
#endif
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ClassEntry& entry : kClasses) {
    CLSID own{};
    if (SUCCEEDED(CLSIDFromString(entry.clsid, &own)) && IsEqualCLSID(own, clsid)) return g_factory.QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

#ifndef SXS_NO_REGISTRATION
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  const std::wstring path = ModulePath();
  for (const ClassEntry& entry : kClasses) {
    const std::wstring key = std::wstring(L"CLSID\\") + entry.clsid;
    bool written = SetValue(key, nullptr, entry.description) && SetValue(key + L"\\InprocServer32", nullptr, path.c_str()) &&
                   SetValue(key + L"\\InprocServer32", L"ThreadingModel", entry.threadingModel) &&
                   SetValue(key + L"\\TypeLib", nullptr, entry.libid) && SetValue(key + L"\\Version", nullptr, L"1.0");
    if (entry.progId)
      written = written && SetValue(key + L"\\ProgID", nullptr, entry.progId) &&
                SetValue(std::wstring(entry.progId), nullptr, entry.description) &&
                SetValue(std::wstring(entry.progId) + L"\\CLSID", nullptr, entry.clsid);
    if (entry.versionIndependentProgId)
      written = written && SetValue(key + L"\\VersionIndependentProgID", nullptr, entry.versionIndependentProgId) &&
                SetValue(std::wstring(entry.versionIndependentProgId) + L"\\CLSID", nullptr, entry.clsid) &&
                SetValue(std::wstring(entry.versionIndependentProgId) + L"\\CurVer", nullptr, entry.progId);
    if (entry.miscStatus) written = written && SetValue(key + L"\\MiscStatus", nullptr, entry.miscStatus);
    if (entry.miscStatusContent) written = written && SetValue(key + L"\\MiscStatus\\1", nullptr, entry.miscStatusContent);
    if (entry.control) written = written && SetValue(key + L"\\Control", nullptr, nullptr);
    if (!written) return SELFREG_E_CLASS;
  }
  ITypeLib* library = nullptr;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, &library)) || !library) return SELFREG_E_TYPELIB;
  library->Release();
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return S_OK; }
#endif
