#pragma once
// Implemented in discovery/object_safety.cpp.
#include <windows.h>

// What an instance's IObjectSafety says of one interface.
struct InterfaceSafety {
  HRESULT result = E_FAIL;  // GetInterfaceSafetyOptions's; the options mean nothing when it failed
  DWORD supported = 0;
  DWORD enabled = 0;
};

// What a control's instance says of its safety, as a host that scripts or initialises it asks.
struct ObjectSafety {
  HRESULT created = E_FAIL;  // the instance's creation: a failure means there is no instance
  bool implemented = false;  // it answers to IObjectSafety
  InterfaceSafety dispatch = {};
  InterfaceSafety persistPropertyBag = {};
};

// Makes an instance of the class in this process (which the control may crash or stall) and
// asks it for IObjectSafety and its options for IDispatch and IPersistPropertyBag.
ObjectSafety AskObjectSafety(const CLSID& clsid);
