#pragma once
// Names and identifiers of the demo controls that no IDL file declares.
#include <windows.h>

// "DEMO Gallery" has no library, so no IDL names its class. Its first 32-bit field is 12.
inline constexpr CLSID CLSID_DemoPlain = {0x0000000C, 0x6F1B, 0x4E0A, {0x9D, 0x2C, 0x5A, 0x8B, 0x3E, 0x7F, 0x1D, 0x42}};

inline constexpr wchar_t kDemoRecorderName[] = L"D\u00E9mo Query Recorder";
// The registry name of both of the recorder's twin interfaces.
inline constexpr wchar_t kDemoTwinName[] = L"IDemoTwin";
