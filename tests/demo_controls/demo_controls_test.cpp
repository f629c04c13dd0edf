// The demo controls as the prefix holds them: registered per architecture like installed
// controls, with the libraries, icon and behaviour that the viewer's tests rely on.
#include "demo_controls.h"

#include <gtest/gtest.h>
#include <ocidl.h>
#include <shellapi.h>

#include <map>
#include <string>

#include "common/com_ptr.h"
#include "common/scoped.h"

namespace {

std::wstring Guid(const GUID& guid) {
  // The text of a GUID is 38 characters with its braces, and the terminator makes 39.
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// The default value (or the named value) of a key under HKEY_CLASSES_ROOT; "?" when absent.
std::wstring ClassesValue(const std::wstring& path, const wchar_t* name = nullptr) {
  wchar_t value[MAX_PATH] = {};
  DWORD size = sizeof value;
  // The size is in bytes, not characters. A value that isn't a string or doesn't fit the buffer
  // also gives "?", which keeps it apart from a value that is there but empty.
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return L"?";
  return value;
}

bool ClassesKeyExists(const std::wstring& path) {
  RegKey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

std::wstring ServerOf(const DemoControl& demo) { return ClassesValue(L"CLSID\\" + Guid(*demo.clsid) + L"\\InprocServer32"); }

// Windows gives 32-bit and 64-bit programs separate views of the CLSID key, so each build of this
// test sees the servers of its own architecture. kDemoFolder follows the pointer size in the same
// way.
TEST(DemoControls, AreRegisteredForThisArchitecture) {
  for (const DemoControl& demo : kDemoControls) {
    SCOPED_TRACE(demo.dll);
    const std::wstring clsid = L"CLSID\\" + Guid(*demo.clsid);
    EXPECT_EQ(ClassesValue(clsid), demo.name);
    // This is CATID_Control, the component category that marks a class as a control.
    EXPECT_TRUE(ClassesKeyExists(clsid + L"\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}"));
    EXPECT_EQ(ClassesValue(clsid + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");

    std::wstring server = ServerOf(demo);
    // The table has the file name as narrow text; widening it character by character is enough for
    // ASCII.
    std::wstring file(demo.dll, demo.dll + strlen(demo.dll));
    EXPECT_EQ(server, kDemoFolder + file);
    EXPECT_NE(GetFileAttributesW(server.c_str()), INVALID_FILE_ATTRIBUTES);

    ComPtr<ITypeLib> library;
    // REGKIND_NONE loads the library without registering it, so the test leaves the registry as it
    // found it.
    HRESULT loaded = LoadTypeLibEx(server.c_str(), REGKIND_NONE, library.Put());
    if (demo.hasLibrary) {
      ASSERT_EQ(loaded, S_OK);
      TLIBATTR* attr = nullptr;
      ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
      EXPECT_EQ(ClassesValue(clsid + L"\\TypeLib"), Guid(attr->guid));
      // The attributes belong to the library and must go back to it, after the last use of their
      // guid.
      library->ReleaseTLibAttr(attr);
    } else {
      EXPECT_TRUE(FAILED(loaded));
      EXPECT_FALSE(ClassesKeyExists(clsid + L"\\TypeLib"));
    }
  }
}

TEST(DemoControls, CreateInstancesExceptTheBrokenOne) {
  for (const DemoControl& demo : kDemoControls) {
    SCOPED_TRACE(demo.dll);
    ComPtr<IUnknown> instance;
    HRESULT hr = CoCreateInstance(*demo.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, instance.PutVoid());
    // Success must match the table in both directions: a broken control that starts to work fails
    // here too.
    EXPECT_EQ(SUCCEEDED(hr), demo.creatable) << std::hex << hr;
    // The broken control's server is found and hands out its factory; only making fails.
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(*demo.clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()), S_OK);
  }
}

TEST(DemoControls, GalleryLibraryDeclaresEveryKindOfType) {
  // The gallery control is the first entry of kDemoControls; this test and the icon test depend on
  // that order.
  std::wstring server = ServerOf(kDemoControls[0]);
  ComPtr<ITypeLib> library;
  ASSERT_EQ(LoadTypeLibEx(server.c_str(), REGKIND_NONE, library.Put()), S_OK);

  Bstr helpFile;
  // Index -1 asks for the documentation of the library itself, not of one of its types.
  ASSERT_EQ(library->GetDocumentation(-1, nullptr, nullptr, nullptr, helpFile.Put()), S_OK);
  ASSERT_TRUE(helpFile);
  // The help file's name can come back with a folder before it, so only the file name is looked
  // for.
  EXPECT_NE(std::wstring(helpFile.Get()).find(L"demogallery.hlp"), std::wstring::npos);

  std::map<TYPEKIND, int> kinds;
  for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    TYPEKIND kind;
    ASSERT_EQ(library->GetTypeInfoType(i, &kind), S_OK);
    // A kind seen for the first time starts at zero, and so does one that is missing when the
    // counts are read below.
    ++kinds[kind];
  }
  EXPECT_EQ(kinds[TKIND_ENUM], 2);
  EXPECT_EQ(kinds[TKIND_RECORD], 2);
  EXPECT_EQ(kinds[TKIND_UNION], 1);
  EXPECT_EQ(kinds[TKIND_ALIAS], 2);
  EXPECT_EQ(kinds[TKIND_MODULE], 1);
  EXPECT_EQ(kinds[TKIND_INTERFACE], 2);  // the canvas and its derived interface
  EXPECT_EQ(kinds[TKIND_DISPATCH], 4);   // the dual interface and three dispinterfaces
  EXPECT_EQ(kinds[TKIND_COCLASS], 2);

  // An ASSERT in here leaves only this lambda, and the test goes on with the next type. The check
  // gets the attributes by reference and mustn't keep them, as they are released right after it.
  auto attributes = [&](const GUID& guid, auto check) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(library->GetTypeInfoOfGuid(guid, info.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    check(*attr);
    info->ReleaseTypeAttr(attr);
  };
  attributes(IID_IGalleryShapes, [](const TYPEATTR& a) {
    EXPECT_EQ(a.typekind, TKIND_DISPATCH);
    // A type library presents a dual interface as its dispatch side, with this flag set. That is
    // why it counts among the four dispatch types above and not among the interfaces.
    EXPECT_TRUE(a.wTypeFlags & TYPEFLAG_FDUAL);
  });
  attributes(IID_IGalleryCanvasEx, [](const TYPEATTR& a) {
    // The derived interface adds no functions of its own; its one implemented type is the
    // interface it derives from.
    EXPECT_EQ(a.cFuncs, 0);
    EXPECT_EQ(a.cImplTypes, 1);
  });
  attributes(DIID_DGalleryInfo, [](const TYPEATTR& a) {
    EXPECT_EQ(a.cVars, 3);
    EXPECT_EQ(a.cFuncs, 2);
  });
  attributes(CLSID_GalleryControl, [](const TYPEATTR& a) { EXPECT_EQ(a.cImplTypes, 4); });
}

TEST(DemoControls, GalleryServersFirstIconIsItsOwn) {
  std::string server;
  // Cutting each character to a byte is right only because the server's path is plain ASCII.
  for (wchar_t c : ServerOf(kDemoControls[0])) server += static_cast<char>(c);
  // With index -1 and no arrays the call extracts nothing and returns the number of icons in the
  // file.
  EXPECT_EQ(ExtractIconExA(server.c_str(), -1, nullptr, nullptr, 0), 1u);
  HICON large = nullptr;
  ASSERT_EQ(ExtractIconExA(server.c_str(), 0, &large, nullptr, 1), 1u);
  IconHandle icon(large);
  ASSERT_TRUE(icon);
  ICONINFO info = {};
  ASSERT_TRUE(GetIconInfo(icon.Get(), &info));
  BITMAP bitmap = {};
  GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 32);
  // GetIconInfo makes new bitmaps for its caller, so both must be deleted apart from the icon.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

TEST(DemoControls, GalleryWorksThroughItsDispatchInterfaces) {
  ComPtr<IDispatch> shapes;
  ASSERT_EQ(CoCreateInstance(CLSID_GalleryControl, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, shapes.PutVoid()), S_OK);
  // Calls a member by name as a script would: the name is turned into its DISPID, which Invoke
  // then takes.
  auto call = [](IDispatch* object, const wchar_t* member, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // A property put must pass the new value as an argument named DISPID_PROPERTYPUT; other calls
    // here have no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {args, flags == DISPATCH_PROPERTYPUT ? &named : nullptr, count,
                         flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
  };
  VARIANT kind = {};
  kind.vt = VT_I4;
  kind.lVal = ShapeStar;
  VARIANT index = {};
  EXPECT_EQ(call(shapes.Get(), L"AddShape", DISPATCH_METHOD, &kind, 1, &index), S_OK);
  VARIANT count = {};
  EXPECT_EQ(call(shapes.Get(), L"Count", DISPATCH_PROPERTYGET, nullptr, 0, &count), S_OK);
  EXPECT_EQ(count.vt, VT_I4);
  // The instance is new, so the shape added above is the only one.
  EXPECT_EQ(count.lVal, 1);

  ComPtr<IDispatch> info;
  ASSERT_EQ(shapes->QueryInterface(DIID_DGalleryInfo, info.PutVoid()), S_OK);
  VARIANT title = {};
  title.vt = VT_BSTR;
  title.bstrVal = SysAllocString(L"Renamed");
  EXPECT_EQ(call(info.Get(), L"Title", DISPATCH_PROPERTYPUT, &title, 1, nullptr), S_OK);
  // The caller still owns the string after Invoke. Clearing frees it and empties the variant,
  // which can then take the result of the get below.
  VariantClear(&title);
  EXPECT_EQ(call(info.Get(), L"Title", DISPATCH_PROPERTYGET, nullptr, 0, &title), S_OK);
  ASSERT_EQ(title.vt, VT_BSTR);
  EXPECT_STREQ(title.bstrVal, L"Renamed");
  VariantClear(&title);

  // One object: the dispinterface's IUnknown is the control's.
  ComPtr<IUnknown> a, b;
  shapes->QueryInterface(IID_IUnknown, a.PutVoid());
  info->QueryInterface(IID_IUnknown, b.PutVoid());
  EXPECT_EQ(a.Get(), b.Get());

  // The instance leads to the type information of its own coclass, whose guid must be the CLSID it
  // was created with.
  ComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(shapes->QueryInterface(IID_IProvideClassInfo, classInfo.PutVoid()), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(classInfo->GetClassInfo(coclass.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, CLSID_GalleryControl));
  coclass->ReleaseTypeAttr(attr);
}

}  // namespace
