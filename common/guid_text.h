#pragma once
// Implemented in common/guid_text.cpp.
#include <windows.h>

// A GUID in its registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", in ToNarrow's buffer;
// "<none>" when the platform can't produce the text.
const char* GuidText(const GUID& guid);
