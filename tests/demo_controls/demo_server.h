#pragma once
// What every demo control's DLL shares: the module, the count of live objects and locks, and
// the description from which its class factory and its registration are made.
#include <windows.h>
#include <objbase.h>

#include <cstddef>

// One key under HKEY_CLASSES_ROOT\Interface; a null name writes a key without a default value,
// an empty one an empty default value.
struct DemoInterfaceKey {
  IID iid;
  const wchar_t* name;
  bool automation;  // dual or dispinterface: marshalled by the platform's automation proxy
};

struct DemoClass {
  CLSID clsid;
  const wchar_t* fullName;  // the full user type name, the CLSID key's default value
  const GUID* typeLib;      // the library in the DLL's TYPELIB resource 1, or null for none
  const DemoInterfaceKey* interfaces;
  size_t interfaceCount;
  // Makes an instance; the class factory hands on what this returns.
  HRESULT (*createInstance)(REFIID iid, void** object);
};

// Each demo DLL defines its class.
extern const DemoClass demoClass;

extern HMODULE demoModule;

// Live objects and server locks; the DLL can be unloaded when both are zero.
void DemoObjectCreated();
void DemoObjectDestroyed();

// The DLL's own type library, loaded from its resource without registering it.
HRESULT LoadDemoTypeLib(ITypeLib** library);
