// "DEMO Gallery": a control without a type library. An instance answers IPersist only. Its
// CLSID begins with the 32-bit value 12, the tag that marks a probed interface's record, so
// that a viewer which told its records apart by their first field would take it for one.
#include <ocidl.h>

#include <new>

#include "demo_control_names.h"
#include "demo_server.h"

namespace {

class PlainControl final : public IPersist {
 public:
  PlainControl() { DemoObjectCreated(); }
  ~PlainControl() { DemoObjectDestroyed(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist)) {
      *object = static_cast<IPersist*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_DemoPlain;
    return S_OK;
  }

 private:
  LONG refs_ = 1;
};

HRESULT CreatePlain(REFIID iid, void** object) {
  auto* control = new (std::nothrow) PlainControl;
  if (!control) return E_OUTOFMEMORY;
  HRESULT hr = control->QueryInterface(iid, object);
  control->Release();
  return hr;
}

}  // namespace

const DemoClass demoClass = {CLSID_DemoPlain, L"DEMO Gallery", nullptr, nullptr, 0, CreatePlain};
