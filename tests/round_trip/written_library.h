#pragma once
// A library that only the platform's CreateTypeLib2 writes, for the shapes widl can't keep
// (module constants, texts outside ASCII, documented enum constants, calling conventions),
// so the round trip shows that its comparison names each and compares the rest.
#include <windows.h>

#include <string>

// Writes the library to path. S_OK or the platform's failure.
HRESULT WriteRoundTripLibrary(const std::wstring& path);
