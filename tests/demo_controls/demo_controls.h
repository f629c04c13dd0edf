#pragma once
// The demo controls that the project builds and registers in its Wine prefix, for the tests
// and for trying the program out. Each is a real in-process server DLL, built into the folder
// demo_controls of its architecture's build tree and installed from there into the prefix
// (tools/register-demo-controls.sh).
#include <windows.h>

#include "demo_broken_library.h"
#include "demo_control_names.h"
#include "demo_gallery_library.h"
#include "demo_recorder_library.h"

struct DemoControl {
  const CLSID* clsid;
  const wchar_t* name;  // the full user type name
  const char* dll;      // the server's file name
  bool hasLibrary;
  bool creatable;
};

// Where the prefix holds the servers of this architecture, the folder they are registered in.
inline constexpr const wchar_t* kDemoFolder = sizeof(void*) == 8 ? L"C:\\Program Files\\ctrlscope demo\\"
                                                             : L"C:\\Program Files (x86)\\ctrlscope demo\\";

inline constexpr DemoControl kDemoControls[] = {
    {&CLSID_GalleryControl, L"Demo Gallery Control", "demo_gallery.dll", true, true},
    {&CLSID_DemoPlain, L"DEMO Gallery", "demo_plain.dll", false, true},
    {&CLSID_BrokenDemo, L"_Broken Demo Control", "demo_broken.dll", true, false},
    {&CLSID_QueryRecorder, kDemoRecorderName, "demo_recorder.dll", true, true},
};

// What the query recorder exports, beside the four entry points of every COM server.
using RecordedQueryCountFn = int (*)();                 // "RecordedQueryCount"
using RecordedQueryFn = BOOL (*)(int index, IID* iid);  // "RecordedQuery"
using RecordedInstanceCountFn = int (*)();              // "RecordedInstanceCount"

// One of the recorder's functions, once an instance has loaded it into the process; else null.
template <class Function>
Function RecorderFunction(const char* name) {
  HMODULE recorder = GetModuleHandleA("demo_recorder.dll");
  if (!recorder) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(recorder, name)));
}
