// An in-process server for the console program's tests, registered by each test under a class
// of its own (never by the prefix): what an instance does is read from the class's registry key,
// value "TestBehaviour":
//   "stall"               CreateInstance never returns
//   "crash"               CreateInstance writes through a null pointer
//   "safety S1 E1 S2 E2"  the instance answers IObjectSafety with these supported and enabled
//                         options (hexadecimal) for IDispatch and for IPersistPropertyBag
//   "orphan"              CreateInstance starts a process that inherits this process's standard
//                         handles and waits (Nap, below), then ends this process at once
//                         (exit code 1), so the child holds them on past its end
//   "not served"          DllGetClassObject answers CLASS_E_CLASSNOTAVAILABLE
//   "unlicensed"          the factory is an IClassFactory2 whose LICINFO says the licence isn't
//                         verified, and CreateInstance answers CLASS_E_NOTLICENSED
//   anything else         a plain instance that answers IUnknown alone
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <new>

namespace {

LONG liveObjects;

struct Behaviour {
  enum Kind { Plain, Stall, Crash, Safety, Orphan, NotServed, Unlicensed } kind = Plain;
  DWORD supported[2] = {};
  DWORD enabled[2] = {};
};

Behaviour ReadBehaviour(REFCLSID clsid) {
  Behaviour behaviour;
  wchar_t key[80] = L"CLSID\\";
  StringFromGUID2(clsid, key + 6, 40);
  char text[128] = {};
  DWORD size = sizeof text - 1;
  char narrowKey[80] = {};
  WideCharToMultiByte(CP_ACP, 0, key, -1, narrowKey, sizeof narrowKey, nullptr, nullptr);
  if (RegGetValueA(HKEY_CLASSES_ROOT, narrowKey, "TestBehaviour", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return behaviour;
  if (std::strcmp(text, "stall") == 0) behaviour.kind = Behaviour::Stall;
  if (std::strcmp(text, "crash") == 0) behaviour.kind = Behaviour::Crash;
  if (std::strcmp(text, "orphan") == 0) behaviour.kind = Behaviour::Orphan;
  if (std::strcmp(text, "not served") == 0) behaviour.kind = Behaviour::NotServed;
  if (std::strcmp(text, "unlicensed") == 0) behaviour.kind = Behaviour::Unlicensed;
  unsigned long s0, e0, s1, e1;
  if (std::sscanf(text, "safety %lx %lx %lx %lx", &s0, &e0, &s1, &e1) == 4) {
    behaviour.kind = Behaviour::Safety;
    behaviour.supported[0] = s0;
    behaviour.enabled[0] = e0;
    behaviour.supported[1] = s1;
    behaviour.enabled[1] = e1;
  }
  return behaviour;
}

// The event that ends a napping child: named for the class, so that the test that registered
// the class can end it.
void NapEventName(REFCLSID clsid, wchar_t (&name)[80]) {
  wcscpy(name, L"ctrlscope-test-nap-");
  StringFromGUID2(clsid, name + wcslen(name), 40);
}

// Starts rundll32 with this DLL's Nap, handing it this process's standard handles, then ends.
void LeaveAnOrphan(REFCLSID clsid) {
  wchar_t server[MAX_PATH] = {}, system[MAX_PATH] = {}, event[80] = {};
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&LeaveAnOrphan), &self);
  GetModuleFileNameW(self, server, MAX_PATH);
  GetSystemDirectoryW(system, MAX_PATH);
  NapEventName(clsid, event);
  wchar_t command[3 * MAX_PATH] = {};
  swprintf(command, sizeof command / sizeof *command, L"\"%ls\\rundll32.exe\" \"%ls\",Nap %ls", system, server, event);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdOutput, startup.hStdError})
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION created = {};
  if (CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created)) {
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
  }
  TerminateProcess(GetCurrentProcess(), 1);
}

// The IUnknown of this server's objects, which count as live while they exist.
template <class I>
class Counted : public I {
 public:
  Counted() { InterlockedIncrement(&liveObjects); }
  virtual ~Counted() { InterlockedDecrement(&liveObjects); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !Answers(iid)) return E_NOINTERFACE;
    *object = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Whether the object answers to iid besides IUnknown.
  virtual bool Answers(REFIID iid) const = 0;

 private:
  LONG refs_ = 1;
};

// Hands out a new object as iid; it goes away again when it doesn't answer to iid.
template <class T>
HRESULT HandOut(T* made, REFIID iid, void** object) {
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->QueryInterface(iid, object);
  made->Release();
  return hr;
}

class Instance final : public Counted<IObjectSafety> {
 public:
  explicit Instance(const Behaviour& behaviour) : behaviour_(behaviour) {}

  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override {
    if (!supported || !enabled) return E_POINTER;
    int which = IsEqualIID(iid, IID_IDispatch) ? 0 : IsEqualIID(iid, IID_IPersistPropertyBag) ? 1 : -1;
    if (which < 0) return E_NOINTERFACE;
    *supported = behaviour_.supported[which];
    *enabled = behaviour_.enabled[which];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID, DWORD, DWORD) override { return E_FAIL; }

 private:
  bool Answers(REFIID iid) const override {
    return behaviour_.kind == Behaviour::Safety && IsEqualIID(iid, IID_IObjectSafety);
  }

  Behaviour behaviour_;
};

class Factory final : public Counted<IClassFactory2> {
 public:
  Factory(const Behaviour& behaviour, REFCLSID clsid) : behaviour_(behaviour), clsid_(clsid) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (behaviour_.kind == Behaviour::Unlicensed) return CLASS_E_NOTLICENSED;
    if (behaviour_.kind == Behaviour::Stall) Sleep(INFINITE);
    if (behaviour_.kind == Behaviour::Crash) *static_cast<volatile int*>(nullptr) = 1;
    if (behaviour_.kind == Behaviour::Orphan) LeaveAnOrphan(clsid_);
    return HandOut(new (std::nothrow) Instance(behaviour_), iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) InterlockedIncrement(&liveObjects);
    else InterlockedDecrement(&liveObjects);
    return S_OK;
  }

 private:
  // IClassFactory2, answered only by the unlicensed behaviour's factory.
  HRESULT STDMETHODCALLTYPE GetLicInfo(LICINFO* info) override {
    if (!info) return E_POINTER;
    info->fRuntimeKeyAvail = FALSE;
    info->fLicVerified = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RequestLicKey(DWORD, BSTR*) override { return CLASS_E_NOTLICENSED; }
  HRESULT STDMETHODCALLTYPE CreateInstanceLic(IUnknown*, IUnknown*, REFIID, BSTR, void** object) override {
    if (object) *object = nullptr;
    return CLASS_E_NOTLICENSED;
  }

  bool Answers(REFIID iid) const override {
    return IsEqualIID(iid, IID_IClassFactory) ||
           (behaviour_.kind == Behaviour::Unlicensed && IsEqualIID(iid, IID_IClassFactory2));
  }

  Behaviour behaviour_;
  CLSID clsid_;
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  Behaviour behaviour = ReadBehaviour(clsid);
  if (behaviour.kind == Behaviour::NotServed) return CLASS_E_CLASSNOTAVAILABLE;
  return HandOut(new (std::nothrow) Factory(behaviour, clsid), iid, object);
}

// rundll32's entry: waits until the event named on the command line is set, two minutes at most;
// at once when the test that made the event has ended.
extern "C" void CALLBACK Nap(HWND, HINSTANCE, LPSTR event, int) {
  if (HANDLE wake = OpenEventA(SYNCHRONIZE, FALSE, event)) {
    WaitForSingleObject(wake, 120000);
    CloseHandle(wake);
  }
}

STDAPI DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }
