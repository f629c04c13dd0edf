// What doctor runs in a process of the view's architecture (a worker): the manifest's
// activation context, a library's load, the class's creation.
#include <ocidl.h>

#include "common/com_ptr.h"
#include "common/scoped.h"
#include "discovery/doctor_isolated.h"

namespace {

void ReleaseContext(HANDLE context) { ReleaseActCtx(context); }
// CreateActCtxW's failure is INVALID_HANDLE_VALUE, made null here.
using ActivationContextHandle = UniqueHandle<HANDLE, ReleaseContext>;

void UnloadModule(HMODULE module) { FreeLibrary(module); }
using ModuleHandle = UniqueHandle<HMODULE, UnloadModule>;

}  // namespace

DWORD MakeActivationContext(const std::wstring& server) {
  // The platform makes a DLL's context from its resource 2 this way, running none of its code.
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = server.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(2);
  ActivationContextHandle made(NullIfInvalid(CreateActCtxW(&context)));
  return made ? 0 : GetLastError();
}

LibraryIdentity ReadLibraryIdentity(const std::wstring& path, const CLSID& clsid) {
  LibraryIdentity identity;
  ComPtr<ITypeLib> library;
  identity.loaded = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Put());
  if (FAILED(identity.loaded) || !library) return identity;
  TLIBATTR* attributes = nullptr;
  if (SUCCEEDED(library->GetLibAttr(&attributes)) && attributes) {
    identity.libid = attributes->guid;
    identity.major = attributes->wMajorVerNum;
    identity.minor = attributes->wMinorVerNum;
    library->ReleaseTLibAttr(attributes);
  }
  ComPtr<ITypeInfo> type;
  identity.declaresClass = SUCCEEDED(library->GetTypeInfoOfGuid(clsid, type.Put())) && type;
  return identity;
}

Creation CreateFromServer(const CLSID& clsid, const std::wstring& server) {
  Creation creation;
  // As COM loads an in-process server: by its full path, its own folder searched first.
  ModuleHandle module(LoadLibraryExW(server.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!module) {
    creation.loadError = GetLastError();
    return creation;
  }
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto entry = reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(module.Get(), "DllGetClassObject")));
  if (!entry) {
    creation.classObject = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return creation;
  }
  ComPtr<IClassFactory> factory;
  creation.classObject = entry(clsid, IID_IClassFactory, factory.PutVoid());
  if (FAILED(creation.classObject) || !factory) {
    if (SUCCEEDED(creation.classObject)) creation.classObject = E_POINTER;
    return creation;
  }
  ComPtr<IClassFactory2> licensed;
  if (factory->QueryInterface(IID_IClassFactory2, licensed.PutVoid()) == S_OK && licensed) {
    LICINFO info{};
    info.cbLicInfo = sizeof info;
    if (SUCCEEDED(licensed->GetLicInfo(&info))) {
      creation.licenceVerified = info.fLicVerified != FALSE;
      creation.runtimeKey = info.fRuntimeKeyAvail != FALSE;
    }
  }
  ComPtr<IUnknown> instance;
  creation.instance = factory->CreateInstance(nullptr, IID_IUnknown, instance.PutVoid());
  if (SUCCEEDED(creation.instance) && !instance) creation.instance = E_POINTER;
  // The module stays loaded: the instance and the factory are released first, and a server that
  // can't unload safely is left to the process's end.
  instance.Reset();
  licensed.Reset();
  factory.Reset();
  module.Release();
  return creation;
}
