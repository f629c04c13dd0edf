#pragma once
// Implemented in common/guid_text.cpp.
#include <windows.h>

#include <string>
#include <string_view>

// A GUID in its registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; "<none>" when the
// platform can't produce the text.
std::string GuidText(const GUID& guid);

// True when text is a CLSID in its braced registry form, and nothing else (IIDFromString also
// takes a ProgID); the identifier goes to *clsid.
bool ParseBracedClsid(std::wstring_view text, CLSID* clsid);
