/*
 * Converts GUIDs to and from their braced text through the platform's own functions.
 */
#include "common/guid_text.h"

#include <objbase.h>

#include "common/scoped.h"
#include "common/text.h"

std::string GuidText(const GUID& guid) {
  CoTaskText text;
  if (FAILED(StringFromCLSID(guid, text.Put()))) text.Reset();
  return NarrowText(text.Get());
}

bool ParseBracedClsid(std::wstring_view text, CLSID* clsid) {
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
  wchar_t braced[39] = {};
  // A view need not end in a zero; braced's 39th element supplies it.
  text.copy(braced, 38);
  return SUCCEEDED(IIDFromString(braced, clsid));
}
