// "Demo Gallery Control": a control whose library declares every kind of type, with a help
// file and an icon. An instance answers its dual shapes interface (and IDispatch through it),
// the canvas and its derived interface, the DGalleryInfo dispinterface and IProvideClassInfo.
#include <ocidl.h>
#include <oleauto.h>

#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "common/com_ptr.h"
#include "demo_gallery_library.h"
#include "demo_server.h"

namespace {

// Implements one in-process control whose dispatch behaviour is driven by the type library in its
// own DLL. Type info and name lookups load that library on each call and give
// TYPE_E_ELEMENTNOTFOUND when the wanted type can't be had. Calls on the dual interface go through
// ITypeInfo::Invoke back into the vtable methods, while the dispinterface switches on ids by hand
// in an embedded second object. That object forwards its references to the control, so the two
// live and die together. The demoClass table hands the factory and the registration code what they
// need.
ComPtr<ITypeInfo> LibraryTypeInfo(REFGUID guid) {
  ComPtr<ITypeLib> library;
  ComPtr<ITypeInfo> info;
  if (SUCCEEDED(LoadDemoTypeLib(library.Put()))) library->GetTypeInfoOfGuid(guid, info.Put());
  return info;
}

// IDispatch's type info and names, described by the library's type of the given GUID.
HRESULT DispatchTypeInfo(REFGUID guid, UINT index, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // OneTypeInfo reports a count of 1, which leaves 0 as the sole valid index.
  if (index != 0) return DISP_E_BADINDEX;
  *info = LibraryTypeInfo(guid).Detach();
  return *info ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

HRESULT DispatchIdsOfNames(REFGUID guid, LPOLESTR* names, UINT count, DISPID* ids) {
  ComPtr<ITypeInfo> info = LibraryTypeInfo(guid);
  if (!info) return TYPE_E_ELEMENTNOTFOUND;
  return DispGetIDsOfNames(info.Get(), names, count, ids);
}

HRESULT OneTypeInfo(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

// The vtable side of a dual interface, which ITypeInfo::Invoke calls through.
ComPtr<ITypeInfo> InterfaceSide(ITypeInfo* dispatchSide) {
  ComPtr<ITypeInfo> info;
  HREFTYPE ref = 0;
  // Index -1 asks the dispatch description of a dual interface for its vtable twin. Where that
  // fails the result stays empty, which the caller has to test for.
  if (dispatchSide && SUCCEEDED(dispatchSide->GetRefTypeOfImplType(-1, &ref))) dispatchSide->GetRefTypeInfo(ref, info.Put());
  return info;
}

// Declared ahead because GalleryInfo points to the control while the control holds a GalleryInfo
// by value; the methods that use the owner are therefore defined after both classes.
class GalleryControl;

// DGalleryInfo is a pure dispinterface, answered by an IDispatch of its own that shares the
// control's identity and references.
class GalleryInfo final : public IDispatch {
 public:
  explicit GalleryInfo(GalleryControl* owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return OneTypeInfo(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    return DispatchTypeInfo(DIID_DGalleryInfo, index, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispatchIdsOfNames(DIID_DGalleryInfo, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT* argError) override;

  std::wstring title = L"Demo Gallery";
  LONG width = 320;

 private:
  // Not counted: the control contains this object, and a reference back to it would keep the
  // control's count from reaching zero.
  GalleryControl* owner_;
};

class GalleryControl final : public IGalleryShapes, public IGalleryCanvasEx, public IProvideClassInfo {
 public:
  // info_ merely stores the pointer, as the control is still under construction here. Counting in
  // the constructor and out in the destructor keeps the DLL loaded while an instance exists.
  GalleryControl() : info_(this) { DemoObjectCreated(); }
  ~GalleryControl() { DemoObjectDestroyed(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // COM decides identity by comparing IUnknown pointers, so one base has to be picked and kept
    // to. IDispatch gets the same pointer because IGalleryShapes is dual.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IGalleryShapes))
      *object = static_cast<IGalleryShapes*>(this);
    else if (IsEqualIID(iid, IID_IGalleryCanvas) || IsEqualIID(iid, IID_IGalleryCanvasEx))
      *object = static_cast<IGalleryCanvasEx*>(this);
    else if (IsEqualIID(iid, IID_IProvideClassInfo))
      *object = static_cast<IProvideClassInfo*>(this);
    else if (IsEqualIID(iid, DIID_DGalleryInfo))
      *object = static_cast<IDispatch*>(&info_);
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

  // IDispatch, through the library's description of the dual interface.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return OneTypeInfo(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    return DispatchTypeInfo(IID_IGalleryShapes, index, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispatchIdsOfNames(IID_IGalleryShapes, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    // The temporary type info lives to the end of this statement, long enough for InterfaceSide to
    // fetch the twin from it.
    ComPtr<ITypeInfo> info = InterfaceSide(LibraryTypeInfo(IID_IGalleryShapes).Get());
    if (!info) return TYPE_E_ELEMENTNOTFOUND;
    // The call goes through the vtable that the type info describes, so the pointer passed must be
    // the IGalleryShapes one. A property put on the caption thus ends in put_Caption.
    return info->Invoke(static_cast<IGalleryShapes*>(this), id, flags, params, result, exception, argError);
  }

  // IGalleryShapes
  HRESULT STDMETHODCALLTYPE AddShape(ShapeKind kind, LONG, LONG* index) override {
    if (!index) return E_POINTER;
    shapes_.push_back(kind);
    *index = static_cast<LONG>(shapes_.size()) - 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(shapes_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Caption(BSTR* caption) override {
    if (!caption) return E_POINTER;
    *caption = SysAllocString(caption_.c_str());
    return *caption ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE put_Caption(BSTR caption) override {
    // A null BSTR is legal in COM, but a wstring can't be assigned from a null pointer, hence the
    // substitute literal.
    caption_ = caption ? caption : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Remove(LONG index) override {
    if (index < 0 || index >= static_cast<LONG>(shapes_.size())) return E_INVALIDARG;
    // Later shapes move down by one, so an index from AddShape holds until a lower one is removed:
    // of three shapes, removing 0 turns index 2 into 1.
    shapes_.erase(shapes_.begin() + index);
    return S_OK;
  }

  // IGalleryCanvas
  HRESULT STDMETHODCALLTYPE DrawPoint(GalleryPoint, GalleryColor) override {
    ++points_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clear() override {
    points_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Measure(GalleryRect* area, double* size) override {
    // The size is width times height: corners (1, 2) and (4, 6) give 3 * 4 = 12. Corners swapped
    // on one axis give a negative result, on both axes a positive one.
    if (!area || !size) return E_POINTER;
    *size = double(area->bottomRight.x - area->topLeft.x) * double(area->bottomRight.y - area->topLeft.y);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Handles(LONG count, GalleryHandle* handles) override {
    // A null array is accepted when nothing is to be written. Otherwise the caller provides room
    // for count handles, and a count of 3 fills in 1, 2, 3.
    if (count > 0 && !handles) return E_POINTER;
    for (LONG i = 0; i < count; ++i) handles[i] = i + 1;
    return S_OK;
  }

  // IProvideClassInfo
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = LibraryTypeInfo(CLSID_GalleryControl).Detach();
    return *info ? S_OK : TYPE_E_ELEMENTNOTFOUND;
  }

 private:
  // Starts at 1 for the creator, which CreateGallery gives up once the caller has its own
  // reference.
  LONG refs_ = 1;
  std::vector<ShapeKind> shapes_;
  std::wstring caption_ = L"Gallery";
  LONG points_ = 0;
  GalleryInfo info_;
};

// Answers just the dispinterface here and leaves the rest to the control, so that IUnknown asked
// for through either object is the same pointer. A request for IDispatch therefore moves to the
// IGalleryShapes side, with other names and ids.
HRESULT GalleryInfo::QueryInterface(REFIID iid, void** object) {
  if (object && (IsEqualIID(iid, DIID_DGalleryInfo))) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return owner_->QueryInterface(iid, object);
}
ULONG GalleryInfo::AddRef() { return owner_->AddRef(); }
// The last release deletes the control and this object inside it, so nothing may touch a member
// afterwards.
ULONG GalleryInfo::Release() { return owner_->Release(); }

// GetIDsOfNames takes its ids from the type library while Invoke switches on these, so the two
// sets must agree.
enum GalleryInfoId : DISPID { kTitle = 1, kWidth = 2, kReady = 3, kRefresh = 10, kLookup = 11 };

HRESULT GalleryInfo::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                            UINT* argError) {
  if (!params) return E_POINTER;
  // Automation callers may read a property with the method flag, alone or combined with the get
  // flag, so either counts as a read.
  const bool get = flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD);
  const bool put = flags & DISPATCH_PROPERTYPUT;
  VARIANT value;
  VariantInit(&value);
  if (put) {
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    // The conversion runs before the id is looked at, with VT_I4 for anything but the title. A
    // width put as the string "400" arrives as 400, and a put to an unknown id can fail on its
    // argument first.
    VARTYPE wanted = id == kTitle ? VT_BSTR : VT_I4;
    if (FAILED(VariantChangeType(&value, &params->rgvarg[0], 0, wanted))) {
      if (argError) *argError = 0;
      return DISP_E_TYPEMISMATCH;
    }
  }
  HRESULT hr = S_OK;
  switch (id) {
    case kTitle:
      if (put) title = value.bstrVal;
      else if (get && result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(title.c_str());
      }
      break;
    case kWidth:
      if (put) width = value.lVal;
      else if (get && result) {
        result->vt = VT_I4;
        result->lVal = width;
      }
      break;
    case kReady:
      // Read-only: a put whose argument converted is refused here.
      if (put) hr = DISP_E_MEMBERNOTFOUND;
      else if (result) {
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
      }
      break;
    case kRefresh:
      break;
    case kLookup:
      // The fallback when one was given, else the key itself: arguments arrive last first.
      if (params->cArgs < 1 || params->cArgs > 2) hr = DISP_E_BADPARAMCOUNT;
      else if (result) hr = VariantCopy(result, &params->rgvarg[0]);
      break;
    default:
      hr = DISP_E_MEMBERNOTFOUND;
  }
  // Frees the string that a title put converted into value; title holds its own copy by then.
  VariantClear(&value);
  return hr;
}

HRESULT CreateGallery(REFIID iid, void** object) {
  auto* control = new (std::nothrow) GalleryControl;
  if (!control) return E_OUTOFMEMORY;
  HRESULT hr = control->QueryInterface(iid, object);
  // After a successful query the count falls from 2 to 1, the caller's reference. After a failed
  // one it falls from 1 to 0, which deletes the control.
  control->Release();
  return hr;
}

// The flag decides whether registration names the automation proxy for the interface. The last two
// entries are registered although the control's QueryInterface does not answer them.
const DemoInterfaceKey kGalleryInterfaces[] = {
    {IID_IGalleryCanvas, L"IGalleryCanvas", false},
    {IID_IGalleryCanvasEx, L"IGalleryCanvasEx", false},
    {IID_IGalleryShapes, L"IGalleryShapes", true},
    {DIID_DGalleryInfo, L"DGalleryInfo", true},
    {DIID_DGalleryEvents, L"DGalleryEvents", true},
    {DIID_DGalleryShapesView, L"DGalleryShapesView", true},
};

}  // namespace

// A const object at namespace scope would be private to this source; the extern declaration in
// demo_server.h is what lets the shared server code link to it.
const DemoClass demoClass = {
    CLSID_GalleryControl,    L"Demo Gallery Control", &LIBID_DemoGalleryLib, kGalleryInterfaces,
    std::size(kGalleryInterfaces), CreateGallery,
};

// The module's one exported function, which the library's GalleryFunctions module describes.
extern "C" __declspec(dllexport) LONG __stdcall GalleryVersion() { return 0x00010000; }
