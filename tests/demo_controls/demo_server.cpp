// The class factory and the exports that COM calls to create a demo control.
#include "demo_server.h"

#include <oleauto.h>

// Serves COM's requests for whichever class demoClass describes. DllGetClassObject hands out a
// static factory, whose CreateInstance calls the table's function. Instances, factory references
// and server locks all share one counter, and DllCanUnloadNow agrees to unloading when it is zero.
HMODULE demoModule;

namespace {

LONG liveObjects;

class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object; its references only keep the DLL loaded.
  ULONG STDMETHODCALLTYPE AddRef() override {
    DemoObjectCreated();
    // Fixed values, since the factory is not deleted by its count; callers may use these results
    // for diagnostics at most.
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    DemoObjectDestroyed();
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused because the table's function has no parameter for an outer object.
    if (outer) return CLASS_E_NOAGGREGATION;
    return demoClass.createInstance(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) DemoObjectCreated();
    else DemoObjectDestroyed();
    return S_OK;
  }
};

ClassFactory factory;

}  // namespace

void DemoObjectCreated() { InterlockedIncrement(&liveObjects); }
void DemoObjectDestroyed() { InterlockedDecrement(&liveObjects); }

HRESULT LoadDemoTypeLib(ITypeLib** library) {
  wchar_t path[MAX_PATH] = {};
  if (!GetModuleFileNameW(demoModule, path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
  // REGKIND_NONE keeps loading free of registry writes; registration is a separate step in
  // DllRegisterServer.
  return LoadTypeLibEx(path, REGKIND_NONE, library);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Set at load, before an export can run, because the module's path is found through it.
    demoModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, demoClass.clsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }
