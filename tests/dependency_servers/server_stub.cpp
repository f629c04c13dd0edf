// A server file of the dependency fixtures: it exports DllGetClassObject (which serves no
// class) and one function of its own, STUB_EXPORT; built with CALLS it calls that function of
// another DLL, which the loader must then find (or, delay-loaded, find at the first call).
#include <windows.h>

#ifdef CALLS
extern "C" int CALLS();
#endif

extern "C" __declspec(dllexport) int STUB_EXPORT() {
#ifdef CALLS
  return CALLS() + 1;
#else
  return 1;
#endif
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID, REFIID, void** object) {
  if (object) *object = nullptr;
  return STUB_EXPORT() > 0 ? CLASS_E_CLASSNOTAVAILABLE : E_FAIL;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
