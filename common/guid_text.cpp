#include "common/guid_text.h"

#include <objbase.h>

#include "common/scoped.h"
#include "common/text.h"

const char* GuidText(const GUID& guid) {
  CoTaskText text;
  if (FAILED(StringFromCLSID(guid, text.Put()))) text.Reset();
  return ToNarrow(text.Get());
}
