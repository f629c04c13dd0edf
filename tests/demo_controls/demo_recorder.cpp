// "Démo Query Recorder": answers two interfaces registered under one name and two registered
// without a name (no default value; an empty one), and records every interface that it is asked for, so that a test can see
// what a prober asked. Its name holds a byte from 128 up in the ANSI code page.
#include <iterator>
#include <new>
#include <vector>

#include "demo_control_names.h"
#include "demo_recorder_library.h"
#include "demo_server.h"

namespace {

std::vector<IID> askedFor;
LONG instancesMade;

class QueryRecorder final : public IDemoTwinFirst, public IDemoTwinSecond, public IDemoUnnamed, public IDemoBlank {
 public:
  QueryRecorder() { DemoObjectCreated(); }
  ~QueryRecorder() { DemoObjectDestroyed(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    askedFor.push_back(iid);
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDemoTwinFirst))
      *object = static_cast<IDemoTwinFirst*>(this);
    else if (IsEqualIID(iid, IID_IDemoTwinSecond))
      *object = static_cast<IDemoTwinSecond*>(this);
    else if (IsEqualIID(iid, IID_IDemoUnnamed))
      *object = static_cast<IDemoUnnamed*>(this);
    else if (IsEqualIID(iid, IID_IDemoBlank))
      *object = static_cast<IDemoBlank*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE First() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Second() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Hidden() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Blank() override { return S_OK; }

 private:
  LONG refs_ = 1;
};

HRESULT CreateRecorder(REFIID iid, void** object) {
  auto* recorder = new (std::nothrow) QueryRecorder;
  if (!recorder) return E_OUTOFMEMORY;
  InterlockedIncrement(&instancesMade);
  askedFor.clear();  // each instance's questions, from its creation on
  HRESULT hr = recorder->QueryInterface(iid, object);
  recorder->Release();
  return hr;
}

const DemoInterfaceKey kRecorderInterfaces[] = {
    {IID_IDemoTwinFirst, kDemoTwinName, false},
    {IID_IDemoTwinSecond, kDemoTwinName, false},
    {IID_IDemoUnnamed, nullptr, false},
    {IID_IDemoBlank, L"", false},
};

}  // namespace

const DemoClass demoClass = {
    CLSID_QueryRecorder, kDemoRecorderName, &LIBID_QueryRecorderLib, kRecorderInterfaces,
    std::size(kRecorderInterfaces), CreateRecorder,
};

extern "C" __declspec(dllexport) int RecordedQueryCount() { return static_cast<int>(askedFor.size()); }

extern "C" __declspec(dllexport) BOOL RecordedQuery(int index, IID* iid) {
  if (!iid || index < 0 || index >= static_cast<int>(askedFor.size())) return FALSE;
  *iid = askedFor[index];
  return TRUE;
}

extern "C" __declspec(dllexport) int RecordedInstanceCount() { return instancesMade; }
