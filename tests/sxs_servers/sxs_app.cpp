// A program that creates the grid's class as a host does, with nothing registered: what its
// manifest (resource 1, or sxs_app.exe.manifest beside it) gives. It prints the module that
// serves the instance and exits 0, or prints the HRESULT and exits 1.
#include <windows.h>

#include <cstdio>

int main() {
  if (FAILED(CoInitialize(nullptr))) return 2;
  CLSID clsid{};
  CLSIDFromString(L"{7A1C0E10-3B5D-4C2A-9E11-5A0B6C7D8E04}", &clsid);
  IUnknown* object = nullptr;
  const HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
  int code = 1;
  if (SUCCEEDED(created) && object) {
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = {};
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(*reinterpret_cast<void**>(object)), &module);
    GetModuleFileNameW(module, path, MAX_PATH);
    std::printf("served by %ls\n", path);
    object->Release();
    code = 0;
  } else {
    std::printf("not created (0x%08lX)\n", static_cast<unsigned long>(created));
  }
  CoUninitialize();
  return code;
}
