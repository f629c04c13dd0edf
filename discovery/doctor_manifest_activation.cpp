// What doctor runs under a manifest's activation context, in a process of the manifest's
// architecture (a worker): each class created from an apartment that fits its threading model,
// and the module behind the new object's vtable. No interface is marshalled: Wine registers a
// manifest's interfaces in the real registry on their first marshal.
#include <windows.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <thread>

#include "common/com_ptr.h"
#include "common/scoped.h"
#include "discovery/doctor_manifest.h"

namespace {

void ReleaseContext(HANDLE context) { ReleaseActCtx(context); }
using ActivationContextHandle = UniqueHandle<HANDLE, ReleaseContext>;

// The context activated on the calling thread while this lives.
class Activation {
 public:
  explicit Activation(HANDLE context) { active_ = ActivateActCtx(context, &cookie_) != FALSE; }
  ~Activation() {
    if (active_) DeactivateActCtx(0, cookie_);
  }
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;
  bool Active() const { return active_; }

 private:
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

bool SameFile(const std::wstring& a, const std::wstring& b) {
  auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    KernelHandle file(NullIfInvalid(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    return file && GetFileInformationByHandle(file.Get(), &info);
  };
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (identity(a, first) && identity(b, second))
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::wstring ModuleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return {};
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
  return length > 0 && length < std::size(path) ? std::wstring(path, length) : std::wstring();
}

bool IsComModule(const std::wstring& module) {
  const size_t slash = module.find_last_of(L'\\');
  const std::wstring name = slash == std::wstring::npos ? module : module.substr(slash + 1);
  return _wcsicmp(name.c_str(), L"ole32.dll") == 0 || _wcsicmp(name.c_str(), L"combase.dll") == 0;
}

// Free classes are created from the multithreaded apartment. A Neutral one is created from the
// main STA: under Wine 8 its creation from the multithreaded apartment stalls for ever, and on
// Windows either apartment is handed the neutral apartment's proxy.
bool NeedsMultithreaded(const std::wstring& model) {
  return _wcsicmp(model.c_str(), L"Free") == 0;
}

// Why a server can't be loaded, as the loader says it: for the failures CoCreateInstance reports
// alike (a missing file, a missing dependency, another machine's DLL).
DWORD LoadError(const std::wstring& file) {
  // The loader answers 126 for a missing server as for a missing dependency: the file first.
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return ERROR_FILE_NOT_FOUND;
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return GetLastError();
  FreeLibrary(module);
  return 0;
}

std::wstring PathOfModule(HMODULE module) {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
  return length > 0 && length < std::size(path) ? std::wstring(path, length) : std::wstring();
}

// Why an object isn't the manifest's file's: that file is loaded and hands the class on to
// another module, or a module of its name was loaded already and the platform took that one.
void NoteWhyElsewhere(const std::wstring& expectedFile, ActivationAnswer& answer) {
  if (HMODULE expected = GetModuleHandleW(expectedFile.c_str()); expected && SameFile(PathOfModule(expected), expectedFile)) {
    answer.handedOver = true;
    return;
  }
  const size_t slash = expectedFile.find_last_of(L'\\');
  const std::wstring name = slash == std::wstring::npos ? expectedFile : expectedFile.substr(slash + 1);
  // By the list of modules: under the context, GetModuleHandleW of the name is redirected to the
  // manifest's own file.
  KernelHandle snapshot(NullIfInvalid(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0)));
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = snapshot && Module32FirstW(snapshot.Get(), &entry); more; more = Module32NextW(snapshot.Get(), &entry))
    if (_wcsicmp(entry.szModule, name.c_str()) == 0) {
      answer.sameNameModule = entry.szExePath;
      return;
    }
}

void CreateClass(const ActivationItem& item, ActivationAnswer& answer) {
  CLSID clsid{};
  if (item.kind == ActivationItem::Kind::ProgId) {
    // Wine gives a GUID of its own for a manifest's ProgID: the class is compared by creating it.
    answer.result = CLSIDFromProgID(item.id.c_str(), &clsid);
  } else {
    answer.result = CLSIDFromString(item.id.c_str(), &clsid);
  }
  if (FAILED(answer.result)) return;
  ComPtr<IUnknown> object;
  answer.result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
  if (SUCCEEDED(answer.result) && object) {
    answer.module = ModuleOf(*reinterpret_cast<void* const*>(object.Get()));
    answer.throughProxy = IsComModule(answer.module);
    answer.servedByExpected = !answer.module.empty() && SameFile(answer.module, item.expectedFile);
    if (!answer.servedByExpected && !answer.throughProxy) NoteWhyElsewhere(item.expectedFile, answer);
  }
  object.Reset();
  if (answer.result == E_ACCESSDENIED || answer.result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
    answer.loadError = LoadError(item.expectedFile);
}

void ReadLibrary(const ActivationItem& item, ActivationAnswer& answer) {
  GUID libid{};
  answer.result = CLSIDFromString(item.id.c_str(), &libid);
  if (FAILED(answer.result)) return;
  ComPtr<ITypeLib> library;
  answer.result = LoadRegTypeLib(libid, item.major, item.minor, 0, library.Put());
  if (FAILED(answer.result)) return;
  BSTR path = nullptr;
  answer.result = QueryPathOfRegTypeLib(libid, item.major, item.minor, 0, &path);
  Bstr held(path);
  if (FAILED(answer.result) || !path) return;
  answer.module = path;
  // A registered path may end in a resource index ("grid.ocx\2").
  std::wstring file = answer.module;
  if (const size_t slash = file.find_last_of(L'\\');
      slash != std::wstring::npos && slash + 1 < file.size() && file.find_first_not_of(L"0123456789", slash + 1) == std::wstring::npos)
    file.resize(slash);
  answer.servedByExpected = SameFile(file, item.expectedFile);
}

// Creates on a thread of the multithreaded apartment, with the context activated there too (a
// context is activated per thread).
void CreateInMultithreaded(HANDLE context, const ActivationItem& item, ActivationAnswer& answer) {
  std::thread([&] {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
      answer.result = CO_E_NOTINITIALIZED;
      return;
    }
    {
      Activation activation(context);
      CreateClass(item, answer);
    }
    CoUninitialize();
  }).join();
}

}  // namespace

DWORD ActivateAndCreate(const ActivationSource& source, const std::vector<ActivationItem>& items, size_t first,
                        const std::function<void(size_t index)>& started,
                        const std::function<void(size_t index, const ActivationAnswer& answer)>& answer) {
  ACTCTXW request{};
  request.cbSize = sizeof request;
  request.lpSource = source.source.c_str();
  if (source.resource) {
    request.dwFlags |= ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpResourceName = MAKEINTRESOURCEW(1);
  }
  if (!source.assemblyDirectory.empty()) {
    request.dwFlags |= ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
    request.lpAssemblyDirectory = source.assemblyDirectory.c_str();
  }
  ActivationContextHandle context(NullIfInvalid(CreateActCtxW(&request)));
  if (!context) return GetLastError();
  Activation activation(context.Get());
  if (!activation.Active()) return GetLastError();
  for (size_t i = first; i < items.size(); ++i) {
    started(i);
    const ActivationItem& item = items[i];
    ActivationAnswer made;
    if (item.kind == ActivationItem::Kind::TypeLibrary)
      ReadLibrary(item, made);
    else if (NeedsMultithreaded(item.threadingModel))
      CreateInMultithreaded(context.Get(), item, made);
    else
      CreateClass(item, made);  // the worker's main thread: its first STA
    answer(i, made);
  }
  return 0;
}
