/*
 * Turns a VARTYPE or a TYPEDESC into readable text. Plain types resolve to constants in a table,
 * while composite ones are built in one static buffer, with user-defined names looked up through
 * ITypeInfo. The fixed array case calls itself on that same buffer, so the element's text lands
 * there first and the bounds follow it. Two threads must not build texts at the same time.
 */
#include "typelib/type_text.h"

#include "common/fixed_buffer.h"
#include "common/text.h"
#include "typelib/type_services.h"

namespace {

struct VarTypeRow {
  VARTYPE vt;
  const char* text;
};

// "unisgned char " is this program's own text, spelt as it always was: keep it as it is.
constexpr VarTypeRow kVarTypeNames[] = {
    {0, "Empty "},
    {1, "Null "},
    {2, "short "},
    {3, "long "},
    {4, "float "},
    {5, "double "},
    {6, "currency "},
    {7, "date "},
    {8, "unicode string* "},
    {9, "dispatch interface "},
    {10, "error "},
    {11, "boolean "},
    {12, "variant "},
    {14, "decimal "},
    {16, "char "},
    {17, "unisgned char "},
    {18, "unsigned short "},
    {19, "unsigned int "},
    {20, "long long "},
    {21, "unsigned long long "},
    {22, "int "},
    {23, "unsigned int "},
    {24, "void "},
    {25, "HRESULT "},
    {26, "pointer "},
    {27, "SAFEARRAY "},
    {28, "c array "},
    {30, "char * "},
    {31, "wchar * "},
    {36, "record "},
    {64, "FILETIME "},
    {65, "BLOB "},
    {66, "stream "},
    {67, "storage "},
    {68, "streamed object "},
    {69, "stored object "},
    {70, "blob object "},
    {71, "CF "},
    {72, "CLSID "},
    {0x0FFF, "bstr blob "},
    {0x1000, "vector "},
    {0x2000, "array "},
    {0x4000, "by reference "},
    {0x8000, "reserved "},
    {0xFFFF, "illegal "},
};

constinit FixedBuffer<char, TYPE_TEXT_SIZE> typeTextBuffer;

void Append(const char* text) { AppendText(typeTextBuffer, sizeof typeTextBuffer, text); }

}  // namespace

const char* VarTypeName(VARTYPE vt) {
  // Only exact codes match: 0x4003 (by reference, long) finds neither row 3 nor row 0x4000 and
  // gives "".
  for (const VarTypeRow& row : kVarTypeNames)
    if (row.vt == vt) return row.text;
  return "";
}

const char* UserTypeName(HREFTYPE refType, ITypeInfo* typeInfo) {
  TypeInfoPtr referenced;
  if (FAILED(typeInfo->GetRefTypeInfo(refType, referenced.Put())) || !referenced)
    return "UnknownCustomType";
  Bstr name;
  HRESULT hr = referenced->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
  // The BSTR belongs to the caller, so the name outlives the released type.
  referenced.Reset();
  if (FAILED(hr)) return "UnknownCustomType";
  return ToNarrow(name.Get());
}

namespace {

const char* DescText(const TYPEDESC* typeDesc, ITypeInfo* typeInfo, int arrayDepth) {
  // A nested call clears the buffer too, which loses nothing because the array case appends only
  // after that call returns.
  typeTextBuffer[0] = '\0';
  switch (typeDesc->vt) {
    case VT_USERDEFINED:
      Append(UserTypeName(typeDesc->hreftype, typeInfo));
      return typeTextBuffer;
    case VT_PTR:
    case VT_SAFEARRAY: {
      const TYPEDESC* inner = typeDesc->lptdesc;
      // Looks one level down only: a pointer to long gives "long *", a pointer to a pointer gives
      // "pointer *", and a null inner type just "*".
      if (inner && inner->vt == VT_USERDEFINED) Append(UserTypeName(inner->hreftype, typeInfo));
      else if (inner) Append(VarTypeName(inner->vt));
      Append("*");
      return typeTextBuffer;
    }
    case VT_CARRAY: {
      const ARRAYDESC* array = typeDesc->lpadesc;
      if (!array || arrayDepth >= MAX_TYPE_DEPTH) return typeTextBuffer;
      const char* element = DescText(&array->tdescElem, typeInfo, arrayDepth + 1);
      // A plain element comes back as a table constant and still has to be added; a composite one
      // is already in the buffer.
      if (element != typeTextBuffer) Append(element);
      for (USHORT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = array->rgbounds[d];
        // Unsigned arithmetic wraps where signed could overflow. Lower bound 0 with 10 elements
        // gives 9, printed as "[0 ...9 ]"; with no elements it gives -1.
        LONG upper = static_cast<LONG>(static_cast<ULONG>(bound.lLbound) + bound.cElements - 1u);
        FixedBuffer<char, 64> dimension;
        FormatText(dimension, sizeof dimension, "[%d %s%d %s", static_cast<int>(bound.lLbound), "...",
                   static_cast<int>(upper), "]");
        Append(dimension);
      }
      return typeTextBuffer;
    }
    default:
      return VarTypeName(typeDesc->vt);
  }
}

}  // namespace

const char* TypeDescText(const TYPEDESC* typeDesc, ITypeInfo* typeInfo) { return DescText(typeDesc, typeInfo, 0); }
