// An in-process server for the console program's tests, registered by each test under a class
// of its own (never by the prefix): what an instance does is read from the class's registry key,
// value "TestBehaviour":
//   "stall"               CreateInstance never returns
//   "crash"               CreateInstance writes through a null pointer
//   "safety S1 E1 S2 E2"  the instance answers IObjectSafety with these supported and enabled
//                         options (hexadecimal) for IDispatch and for IPersistPropertyBag
//   "not served"          DllGetClassObject answers CLASS_E_CLASSNOTAVAILABLE
//   "unlicensed"          the factory is an IClassFactory2 whose LICINFO says the licence isn't
//                         verified, and CreateInstance answers CLASS_E_NOTLICENSED
//   anything else         a plain instance that answers IUnknown alone
#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

LONG liveObjects;

struct Behaviour {
  enum Kind { Plain, Stall, Crash, Safety, NotServed, Unlicensed } kind = Plain;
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
  explicit Factory(const Behaviour& behaviour) : behaviour_(behaviour) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (behaviour_.kind == Behaviour::Unlicensed) return CLASS_E_NOTLICENSED;
    if (behaviour_.kind == Behaviour::Stall) Sleep(INFINITE);
    if (behaviour_.kind == Behaviour::Crash) *static_cast<volatile int*>(nullptr) = 1;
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
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  Behaviour behaviour = ReadBehaviour(clsid);
  if (behaviour.kind == Behaviour::NotServed) return CLASS_E_CLASSNOTAVAILABLE;
  return HandOut(new (std::nothrow) Factory(behaviour), iid, object);
}

STDAPI DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }
