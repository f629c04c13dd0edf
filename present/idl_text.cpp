/*
 * Turns the pieces of a type library into IDL source text, and says why when a piece has no IDL
 * form. An empty string is the signal throughout: from the value and name functions it means that
 * IDL has no such text, from the WhyUndeclarable overloads that nothing stands in the way. The
 * overloads for functions and variables build on the one for types, which in turn asks the base
 * type table. AppendIdlDeclaration checks nothing itself, so a type has to pass WhyUndeclarable
 * first; IdlDeclaration does both steps. The ordering code asks the same overloads which members
 * count as references, so a changed answer here also changes the planned order.
 */
#include "present/idl_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "common/text.h"

namespace {

// Words that IDL reserves outside attribute lists (checked against widl, plus MIDL's own), sorted.
constexpr const char* kKeywords[] = {
    "FALSE",         "NULL",     "TRUE",        "__cdecl",        "__fastcall", "__int32",   "__int3264",
    "__int64",       "__pascal", "__stdcall",   "_cdecl",         "_stdcall",   "boolean",   "byte",
    "case",          "cdecl",    "char",        "coclass",        "const",      "cpp_quote", "default",
    "dispinterface", "double",   "enum",        "error_status_t", "extern",     "float",     "handle_t",
    "hyper",         "import",   "importlib",   "inline",         "int",        "interface", "library",
    "long",          "methods",  "midl_pragma", "module",         "pascal",     "pipe",      "properties",
    "register",      "short",    "signed",      "sizeof",         "small",      "static",    "stdcall",
    "struct",        "switch",   "typedef",     "union",          "unsigned",   "void",      "wchar_t",
};

struct BaseTypeRow {
  VARTYPE vt;
  const char* name;
};

// The names that IDL compilers know as automation types, and C's own types.
constexpr BaseTypeRow kBaseTypes[] = {
    {VT_I2, "short"},          {VT_I4, "long"},           {VT_R4, "float"},           {VT_R8, "double"},
    {VT_CY, "CURRENCY"},       {VT_DATE, "DATE"},         {VT_BSTR, "BSTR"},          {VT_DISPATCH, "IDispatch*"},
    {VT_ERROR, "SCODE"},       {VT_BOOL, "VARIANT_BOOL"}, {VT_VARIANT, "VARIANT"},    {VT_UNKNOWN, "IUnknown*"},
    {VT_DECIMAL, "DECIMAL"},   {VT_I1, "char"},           {VT_UI1, "unsigned char"},  {VT_UI2, "unsigned short"},
    {VT_UI4, "unsigned long"}, {VT_I8, "hyper"},          {VT_UI8, "unsigned hyper"}, {VT_INT, "int"},
    {VT_UINT, "unsigned int"}, {VT_VOID, "void"},         {VT_HRESULT, "HRESULT"},    {VT_LPSTR, "LPSTR"},
    {VT_LPWSTR, "LPWSTR"},
};

// Seventeen significant digits are enough to read the same double back. A whole number such as 3
// comes out of %g without a point, so it gets ".0" and stays a real literal; 1e+20 already has its
// exponent.
std::string RealText(double value) {
  std::string text = FormattedText("%.17g", value);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// A currency's scaled units (ten thousandths) as an exact decimal.
std::string CurrencyText(int64_t units) {
  // Negating in unsigned arithmetic keeps the lowest int64_t value defined, where -units would
  // overflow.
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  // The four decimals are always written at first, so the zero trimming below stops at the point
  // and can't eat into the whole part: -15000 gives -1.5000, then -1.5; 1000000 gives 100.0000,
  // then 100.
  std::string text = FormattedText("%s%" PRIu64 ".%04u", units < 0 ? "-" : "", magnitude / 10000,
                                   static_cast<unsigned>(magnitude % 10000));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::string IdlString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    // The cast matters where char is signed: bytes of a multibyte UTF-8 sequence would compare as
    // negative and be escaped, while as unsigned they pass through unchanged.
    if (c != '\\' && c != '"' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += FormattedText("\\x%02x", static_cast<unsigned char>(c)); break;
    }
  }
  out += '"';
  return out;
}

bool IsIdlKeyword(std::string_view name) {
  // The binary search below is only right on a table sorted by this same byte order (capitals,
  // then underscore, then small letters), so a word added in the wrong place stops the build.
  static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords),
                               [](const char* a, const char* b) { return std::string_view(a) < b; }));
  // The search calls the comparison with the table's element on either side, hence the auto
  // parameters. The match is case-sensitive.
  return std::binary_search(std::begin(kKeywords), std::end(kKeywords), name,
                            [](auto a, auto b) { return std::string_view(a) < std::string_view(b); });
}

std::string IdlGuid(const GUID& g) {
  // The text takes 36 characters and the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// VT_CY isn't among them although its value is also kept in integer, because that number is scaled
// by 10000.
bool IsIntegerKind(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_BOOL:
    case VT_ERROR:
    case VT_HRESULT: return true;
    default: return false;
  }
}

bool IsNullGuid(const GUID& guid) {
  static const GUID null{};
  return std::memcmp(&guid, &null, sizeof guid) == 0;
}

std::string IdlValue(const FullValue& value) {
  if (!value.supported) return "";
  switch (value.vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_BOOL:
    case VT_UI1:
    case VT_UI2:
    case VT_UINT:
    case VT_VARIANT: return FormattedText("%" PRId64, value.integer);
    case VT_UI4:
    case VT_ERROR:
    case VT_HRESULT:
      // Values beyond a positive long are written as their low 32 bits in hex, so a failure code
      // gives the same literal whether it was kept sign-extended or not: -2147467259 and
      // 2147500037 both become 0x80004005.
      if (value.integer < 0 || value.integer > 0x7fffffff)
        return FormattedText("0x%08" PRIx64, value.integer & 0xffffffff);
      return FormattedText("%" PRId64, value.integer);
    // The 64 bits are kept in a signed field; the cast brings values from 2^63 up back to
    // positive.
    case VT_UI8: return FormattedText("%" PRIu64, static_cast<uint64_t>(value.integer));
    case VT_CY: return CurrencyText(value.integer);
    case VT_R4:
    case VT_R8:
    case VT_DATE: return RealText(value.real);
    case VT_DECIMAL: return value.text;
    // An empty string becomes a pair of quotes, not empty text, so callers don't mistake it for a
    // value without a literal.
    case VT_BSTR: return IdlString(value.text);
    case VT_DISPATCH:
    case VT_UNKNOWN: return "0";  // the reader keeps only null pointers
    default: return "";
  }
}

std::string IdlDefaultValue(const FullParam& param) {
  // On a BSTR* widl refuses a string and writes 0 as the empty string; MIDL takes both.
  const bool pointer = !param.type.steps.empty() && param.type.steps[0].vt == VT_PTR;
  if (pointer && param.defaultValue.vt == VT_BSTR && param.defaultValue.text.empty()) return "0";
  return IdlValue(param.defaultValue);
}

bool IsCompilerStamp(const GUID& guid) {
  // {DE77BA63-517C-11D1-A2DA-0000F8773CE9} and the next two: when, by which version, and a text.
  const GUID first = {0xde77ba63, 0x517c, 0x11d1, {0xa2, 0xda, 0x00, 0x00, 0xf8, 0x77, 0x3c, 0xe9}};
  GUID base = guid;
  if (base.Data1 < first.Data1 || base.Data1 > first.Data1 + 2) return false;
  // With the range of Data1 checked, setting it to the first GUID's value lets one comparison of
  // the remaining fields serve all three.
  base.Data1 = first.Data1;
  return std::memcmp(&base, &first, sizeof base) == 0;
}

std::string WidlCustomValue(const FullValue& value) {
  if (!value.supported) return "";
  if (value.vt == VT_BSTR) return IdlString(value.text);
  if (!IsIntegerKind(value.vt)) return "";
  if (value.integer >= 0 && value.integer <= 0x7fffffff) return std::to_string(value.integer);
  // The LL suffix keeps the lower bound negative; a plain 0x80000000 is unsigned and its negation
  // would be positive. A 64-bit 5000000000 falls outside the range and gets no text.
  if (value.integer >= -0x80000000LL && value.integer <= 0xffffffffLL)
    return FormattedText("0x%08" PRIx64, static_cast<uint64_t>(value.integer) & 0xffffffff);
  return "";
}

const char* IdlBaseTypeName(VARTYPE vt) {
  for (const BaseTypeRow& row : kBaseTypes)
    if (row.vt == vt) return row.name;
  // Empty rather than null, so callers can test the first character or append the result directly.
  return "";
}

std::string WhyUndeclarable(const FullType& type) {
  if (type.cut) return "its type nests deeper than the reader follows";
  if (type.vt == VT_USERDEFINED) {
    if (type.ref.name.empty()) return "its type refers to a type that the platform could not resolve";
  } else if (!*IdlBaseTypeName(type.vt)) {
    return FormattedText("its type is the variant type %u, which IDL has no name for", type.vt);
  }
  // A fixed array can only be the outermost step, index 0, because its dimensions are written
  // after the declared name.
  for (size_t i = 1; i < type.steps.size(); ++i)
    if (type.steps[i].vt == VT_CARRAY)
      return "its type has a fixed array inside a pointer or a safe array, which IDL can't declare";
  if (!type.steps.empty() && type.steps[0].vt == VT_CARRAY)
    for (const SAFEARRAYBOUND& bound : type.steps[0].bounds)
      if (bound.lLbound != 0)
        return FormattedText("its fixed array starts at %ld, and IDL's arrays start at 0", bound.lLbound);
  return "";
}

// The type must have passed WhyUndeclarable: a fixed array past the first step would be written
// here as a pointer.
void AppendIdlDeclaration(std::string& out, const FullType& type, std::string_view name, const char* tag) {
  // Outside in: a safe array opens around what follows it, a pointer's star comes after it.
  const char* closers[64];
  size_t open = 0;
  // An outermost fixed array is left out of the loop, and its brackets follow the name at the end.
  size_t first = !type.steps.empty() && type.steps[0].vt == VT_CARRAY ? 1 : 0;
  for (size_t i = first; i < type.steps.size() && open < std::size(closers); ++i) {
    if (type.steps[i].vt == VT_SAFEARRAY) out += "SAFEARRAY(";
    // Closers are written last in, first out, after the base name. Steps pointer, safe array over
    // BSTR give "SAFEARRAY(", "BSTR", ")", "*"; the reverse order gives SAFEARRAY(BSTR*).
    closers[open++] = type.steps[i].vt == VT_SAFEARRAY ? ")" : "*";
  }
  if (type.vt == VT_USERDEFINED) {
    if (tag) out.append(tag).append(" ");
    out += type.ref.name;
  } else {
    out += IdlBaseTypeName(type.vt);
  }
  while (open > 0) out += closers[--open];
  if (!name.empty()) out.append(" ").append(name);
  // One bracket pair for each dimension, in the order of the bounds: 2 and 3 elements give [2][3].
  if (first)
    for (const SAFEARRAYBOUND& bound : type.steps[0].bounds)
      // No elements: a conformant array, whose size a type library doesn't keep.
      out += bound.cElements ? FormattedText("[%lu]", static_cast<unsigned long>(bound.cElements)) : "[]";
}

std::string IdlDeclaration(const FullType& type, std::string_view name, const char* tag, std::string* why) {
  std::string text;
  if (std::string reason = WhyUndeclarable(type); !reason.empty()) {
    // The reason is optional, and *why keeps its old content when the declaration succeeds.
    if (why) *why = std::move(reason);
  } else {
    AppendIdlDeclaration(text, type, name, tag);
  }
  return text;
}

const char* IdlCallConv(CALLCONV callConv) {
  switch (callConv) {
    case CC_CDECL: return "__cdecl";
    case CC_PASCAL: return "__pascal";
    case CC_STDCALL: return "__stdcall";
    case CC_FASTCALL: return "__fastcall";
    default: return nullptr;
  }
}

std::string WhyUndeclarable(const FullFunc& func) {
  if (std::string why = WhyUndeclarable(func.result); !why.empty()) return "its result can't be declared (" + why + ")";
  if (!IdlCallConv(func.callConv))
    return FormattedText("its calling convention (%d) has no IDL keyword", func.callConv);
  for (const FullParam& param : func.params) {
    // Tested before the parameter's type, so a parameter that fails on both counts is reported for
    // its default value. Only the first obstacle of a function is returned.
    if (param.hasDefault && IdlValue(param.defaultValue).empty())
      return "the default value of " + param.name +
             FormattedText(" (of variant type %u) has no IDL literal", param.defaultValue.vt);
    if (std::string why = WhyUndeclarable(param.type); !why.empty())
      return "its parameter " + param.name + " can't be declared (" + why + ")";
  }
  return "";
}

std::string WhyUndeclarable(const FullVar& var, TYPEKIND owner) {
  if (owner == TKIND_ENUM || owner == TKIND_MODULE) {
    if (var.varKind != VAR_CONST) return "it isn't a constant, and IDL declares only constants here";
    if (IdlValue(var.value).empty())
      return FormattedText("its value (of variant type %u) has no IDL literal", var.value.vt);
    // An enum's constants pass on their value alone, whatever their type; a module's constants go
    // on to the type check as well.
    if (owner == TKIND_ENUM) return "";
  }
  return WhyUndeclarable(var.type);
}
