#include "present/library_dump.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "present/dump_names.h"
#include "present/idl_text.h"

namespace {

// A JSON text written as it goes: objects and arrays one member a line, indented by two
// blanks; an object or array begun inline keeps all that it holds on its line.
class JsonText {
 public:
  void BeginObject(bool inlined = false) { Open('{', inlined); }
  void EndObject() { Close('}'); }
  void BeginArray(bool inlined = false) { Open('[', inlined); }
  void EndArray() { Close(']'); }
  // A member's name: one of this file's own, which need no escapes.
  void Key(std::string_view key) {
    Separate();
    out_ += '"';
    out_.append(key);
    out_ += "\": ";
    // The comma and the line break were spent on the key, so the value that comes next must not
    // write them again; Value() clears this.
    keyed_ = true;
  }

  void String(std::string_view text) {
    Value();
    Quoted(text);
  }
  void Quoted(std::string_view text) {
    out_ += '"';
    size_t plain = 0;  // where the run of characters that need no escape began
    for (size_t i = 0; i < text.size(); ++i) {
      const auto u = static_cast<unsigned char>(text[i]);
      // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole. As plain signed
      // chars they would be negative and count as control characters.
      if (u >= 0x20 && u != '"' && u != '\\') continue;
      // For a"b the run a is copied here, then the escape is added, and b goes out after the loop.
      out_.append(text.data() + plain, i - plain);
      plain = i + 1;
      switch (u) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default: out_ += FormattedText("\\u%04x", u); break;
      }
    }
    out_.append(text.data() + plain, text.size() - plain);
    out_ += '"';
  }
  // Integers as numbers, and as decimal strings beyond what a double holds exactly.
  void Integer(int64_t value) {
    Value();
    const bool inexact = value > kExact || value < -kExact;
    if (inexact) out_ += '"';
    AppendNumber(value);
    if (inexact) out_ += '"';
  }
  void Unsigned(uint64_t value) {
    // Compared while still unsigned: from 2^63 up a cast to int64_t would turn negative, and
    // 18446744073709551615 would be written as -1.
    if (value <= static_cast<uint64_t>(kExact)) {
      Integer(static_cast<int64_t>(value));
      return;
    }
    Value();
    out_ += '"';
    AppendNumber(value);
    out_ += '"';
  }
  // A double that reads back to the same bits; JSON has no infinities or NaN, which go as text.
  void Real(double value) {
    if (!std::isfinite(value)) {
      // String calls Value() itself, hence the return before the call below: a second one would
      // put a comma between the key and its value.
      String(std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
      return;
    }
    Value();
    // Seventeen significant digits bring back any double, so this stands if no shorter form does.
    // The loop tries one digit first: 0.1 is done at once, 1.25 at the third try.
    std::string text = FormattedText("%.17g", value);
    // Shorter where it reads back the same: 0.1, not 0.10000000000000001.
    for (int digits = 1; digits < 17; ++digits) {
      std::string shorter = FormattedText("%.*g", digits, value);
      if (std::strtod(shorter.c_str(), nullptr) == value) {
        text = shorter;
        break;
      }
    }
    out_ += text;
  }
  void Null() {
    Value();
    out_ += "null";
  }
  void Bool(bool value) {
    Value();
    out_ += value ? "true" : "false";
  }

  void Reserve(size_t bytes) { out_.reserve(bytes); }
  // Moves the text out, so the writer is spent after this call.
  std::string Take() {
    out_ += "\r\n";
    return std::move(out_);
  }

 private:
  // Up to 2^53 every integer has a double of its own. 9007199254740993 is the first that has none,
  // so it goes in quotes.
  static constexpr int64_t kExact = (int64_t{1} << 53);

  template <class Number>
  void AppendNumber(Number value) {
    // The longest numbers, -9223372036854775808 and 18446744073709551615, take 20 characters.
    // to_chars writes no terminating zero, so the end it returns bounds the copy.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }

  // One open bracket. While first is still true nothing stands in it, and Close then puts the
  // closing bracket right behind the opening one, as in [].
  struct Level {
    bool first = true;
    bool inlined = false;
  };

  void Open(char bracket, bool inlined) {
    // The comma belongs to the level outside, so it is written before the new level is pushed.
    Value();
    out_ += bracket;
    // Inlining is inherited: the array that Custom opens inside a parameter's object stays on that
    // line, though Custom doesn't ask for it.
    levels_.push_back({true, inlined || (!levels_.empty() && levels_.back().inlined)});
  }
  void Close(char bracket) {
    Level level = levels_.back();
    // Popped before NewLine, so that the bracket is indented like the line that opened it and not
    // like the members. A level must be open here.
    levels_.pop_back();
    if (!level.first && !level.inlined) NewLine();
    out_ += bracket;
  }
  // Before a member or an element: the comma, and the line of its own.
  void Separate() {
    // The outermost value has no level around it and needs neither comma nor line.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.first) out_ += level.inlined ? ", " : ",";
    if (!level.inlined) NewLine();
    level.first = false;
  }
  // Runs before every value. After a key the value stays on the key's line; without one it is an
  // array's element and gets the separator.
  void Value() {
    if (keyed_) {
      keyed_ = false;
      return;
    }
    Separate();
  }
  void NewLine() {
    out_ += "\r\n";
    out_.append(levels_.size() * 2, ' ');
  }

  std::string out_;
  std::vector<Level> levels_;
  bool keyed_ = false;
};

std::string VarTypeText(VARTYPE vt) {
  if (const char* name = DumpNameOf(kDumpVarTypes, vt)) return name;
  return FormattedText("0x%04X", vt);  // with VT_ARRAY, VT_BYREF or a number of no name
}

// A DATE (days since 30 December 1899, the fraction the time of day whatever the sign) in ISO
// 8601, to the millisecond.
std::string DateText(double date) {
  // An empty text for dates out of range; the caller writes the number beside it in any case. The
  // bound also keeps the cast to int64_t below defined.
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return "";
  // Whole days and time of day are split because the fraction counts forward even in a negative
  // date: -1.25 is day -1 with 0.25 of a day, 1899-12-29T06:00:00.000.
  double whole = std::trunc(date);
  int64_t millis = std::llround(std::fabs(date - whole) * 86400000.0);
  int64_t days = static_cast<int64_t>(whole);
  if (millis >= 86400000) {
    millis -= 86400000;
    days += date < 0 ? -1 : 1;
  }
  // Days since 1970-01-01, then the civil date (proleptic Gregorian).
  int64_t z = days - 25569 + 719468;
  // An era is 400 years, 146097 days, counted from 1 March of year 0. Division truncates towards
  // zero, so a negative z is shifted first to round down: z = -1 gives era -1 and dayOfEra 146096.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  // The corrections take out the leap days, so that dividing by 365 gives whole years. Years begin
  // in March here, which puts the leap day at the very end of one.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, and five of them take 153 days. Traced for date 0: z is 693899,
  // era 4, dayOfEra 109511, yearOfEra 299, dayOfYear 304 and mp 9, which gives day 30, month 12
  // and year 1899.
  int64_t mp = (5 * dayOfYear + 2) / 153;
  int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return FormattedText("%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02d:%02d:%02d.%03d", year, month, day,
                       static_cast<int>(millis / 3600000), static_cast<int>(millis / 60000 % 60),
                       static_cast<int>(millis / 1000 % 60), static_cast<int>(millis % 1000));
}

class Dumper {
 public:
  explicit Dumper(const FullLibrary& library) : library_(library) {}

  std::string Write() {
    // Room for the whole text, as it comes to about this much, so that it is seldom moved.
    size_t estimate = 4096;
    for (const FullTypeInfo& type : library_.types) {
      estimate += 1024 + type.vars.size() * 400;
      for (const FullView* view : {&type.view, &type.dualInterface})
        for (const FullFunc& func : view->funcs) estimate += 700 + func.params.size() * 150;
    }
    json_.Reserve(estimate);
    json_.BeginObject();
    json_.Key("schema");
    json_.Integer(1);
    json_.Key("reader");
    Kind(library_.readerPointerSize, kDumpReaders);
    json_.Key("library");
    Library();
    json_.Key("types");
    json_.BeginArray();
    for (const FullTypeInfo& type : library_.types) Type(type);
    json_.EndArray();
    json_.Key("problems");
    Texts(library_.problems);
    json_.EndObject();
    return json_.Take();
  }

 private:
  void Guid(const GUID& g) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Exactly 32 digits, four hyphens and two braces, with no terminating zero; the length is
    // passed along below.
    char text[38];
    char* at = text;
    auto put = [&](unsigned long value, int digits) {
      // Filled from the last digit back, which keeps the leading zeros: put(0x1F, 4) writes 001F.
      for (int i = digits - 1; i >= 0; --i, value >>= 4) at[i] = kHex[value & 15];
      at += digits;
    };
    *at++ = '{';
    put(g.Data1, 8);
    *at++ = '-';
    put(g.Data2, 4);
    *at++ = '-';
    put(g.Data3, 4);
    *at++ = '-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    *at++ = '-';
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    *at++ = '}';
    json_.String({text, sizeof text});
  }
  void GuidOrNull(const GUID& guid) {
    if (IsNullGuid(guid))
      json_.Null();
    else
      Guid(guid);
  }

  // Each named bit is cleared once written, and what is left over goes out bit by bit in hex, so
  // no set bit is lost. If the table names 1 and 2, bits of 0x13 give those two names and then
  // "0x10".
  void Flags(unsigned bits, std::span<const DumpName> names) {
    json_.BeginArray(true);
    for (const DumpName& named : names)
      if (bits & named.value) {
        json_.String(named.name);
        bits &= ~named.value;
      }
    for (unsigned bit = 1; bits; bit <<= 1)
      if (bits & bit) {
        json_.String(FormattedText("0x%X", bit));
        bits &= ~bit;
      }
    json_.EndArray();
  }

  // An enumeration's value by name, or its number where it has none.
  void Kind(int value, std::span<const DumpName> names) {
    if (const char* name = DumpNameOf(names, static_cast<unsigned>(value)))
      json_.String(name);
    else
      json_.Integer(value);
  }

  void Version(WORD major, WORD minor) {
    json_.BeginObject(true);
    json_.Key("major");
    json_.Integer(major);
    json_.Key("minor");
    json_.Integer(minor);
    json_.EndObject();
  }

  // Like Custom, Implements and Functions, this adds its keys to the object the caller has open,
  // so it must be called between two members and not after a Key.
  void Doc(const FullDoc& doc) {
    json_.Key("doc");
    json_.String(doc.docString);
    json_.Key("helpFile");
    json_.String(doc.helpFile);
    json_.Key("helpContext");
    json_.Integer(doc.helpContext);
    json_.Key("helpStringContext");
    json_.Integer(doc.helpStringContext);
  }

  void Texts(const std::vector<std::string>& texts) {
    json_.BeginArray();
    for (const std::string& text : texts) json_.String(text);
    json_.EndArray();
  }

  void Custom(const FullCustomData& custom) {
    json_.Key("custom");
    json_.BeginArray();
    for (const FullCustom& item : custom) {
      json_.BeginObject(true);
      json_.Key("guid");
      Guid(item.guid);
      json_.Key("value");
      Value(item.value);
      json_.EndObject();
    }
    json_.EndArray();
  }

  void Value(const FullValue& value) {
    json_.BeginObject(true);
    json_.Key("vt");
    json_.String(VarTypeText(value.vt));
    json_.Key("value");
    // The vt is written even for a value that couldn't be taken over; null then stands in for the
    // value itself.
    if (!value.supported) {
      json_.Null();
    } else if (value.vt == VT_UI8) {
      // Tested before the other integer kinds: the 64 bits are held as signed, and Integer would
      // show values from 2^63 up as negative.
      json_.Unsigned(static_cast<uint64_t>(value.integer));
    } else if (IsIntegerKind(value.vt) || value.vt == VT_VARIANT) {  // a VARIANT*'s default: the number stored
      json_.Integer(value.integer);
    } else {
      switch (value.vt) {
        case VT_CY: json_.String(IdlValue(value)); break;  // exact, in units
        case VT_DECIMAL:
        case VT_BSTR: json_.String(value.text); break;
        case VT_R4:
        case VT_R8: json_.Real(value.real); break;
        case VT_DATE:
          // The raw number stays the value, and iso is an extra key beside it, empty where
          // DateText gives up.
          json_.Real(value.real);
          json_.Key("iso");
          json_.String(DateText(value.real));
          break;
        default: json_.Null(); break;  // empty, null, and a null interface pointer
      }
    }
    json_.EndObject();
  }

  // A type description, outermost first, with the IDL text of the whole at the top.
  void TypeDesc(const FullType& type) {
    // One buffer serves all descriptions. TypeStep reads it only after the nested steps are
    // written, which works because nothing called from there uses TypeDesc.
    typeText_.clear();
    AppendIdlDeclaration(typeText_, type, "", nullptr);
    TypeStep(type, 0, &typeText_);
  }
  // Recurses once for each step and a last time for the base type: two VT_PTR steps over VT_I4
  // nest three objects through "of". Only the outermost call gets a text; the inner ones pass
  // null.
  void TypeStep(const FullType& type, size_t step, const std::string* text) {
    json_.BeginObject(true);
    if (step < type.steps.size()) {
      const FullTypeStep& at = type.steps[step];
      json_.Key("vt");
      json_.String(VarTypeText(at.vt));
      if (at.vt == VT_CARRAY) {
        json_.Key("bounds");
        json_.BeginArray(true);
        for (const SAFEARRAYBOUND& bound : at.bounds) {
          // Each dimension is a pair, the lower bound and then the number of elements: ten
          // elements from 0 are [0, 10].
          json_.BeginArray(true);
          json_.Integer(bound.lLbound);
          json_.Integer(bound.cElements);
          json_.EndArray();
        }
        json_.EndArray();
      }
      json_.Key("of");
      TypeStep(type, step + 1, nullptr);
    } else {
      json_.Key("vt");
      json_.String(VarTypeText(type.vt));
      if (type.vt == VT_USERDEFINED) {
        json_.Key("ref");
        Ref(type.ref);
      }
      if (type.cut) {
        json_.Key("cut");
        json_.Bool(true);
      }
    }
    if (text) {
      json_.Key("text");
      json_.String(*text);
    }
    json_.EndObject();
  }

  // A reference to a type: its library (null for this one), name and GUID.
  void Ref(const FullTypeRef& ref) {
    json_.BeginObject(true);
    json_.Key("library");
    // An index outside the imports gives null as well, so the vector is not read past its end.
    if (ref.importIndex >= 0 && static_cast<size_t>(ref.importIndex) < library_.imports.size())
      Guid(library_.imports[static_cast<size_t>(ref.importIndex)].guid);
    else
      json_.Null();
    json_.Key("name");
    json_.String(ref.name);
    json_.Key("guid");
    GuidOrNull(ref.guid);
    json_.EndObject();
  }

  void Library() {
    json_.BeginObject();
    json_.Key("guid");
    Guid(library_.guid);
    json_.Key("version");
    Version(library_.majorVersion, library_.minorVersion);
    json_.Key("lcid");
    json_.Integer(library_.lcid);
    json_.Key("syskind");
    Kind(library_.sysKind, kDumpSysKinds);
    json_.Key("flags");
    Flags(library_.flags, kDumpLibFlags);
    json_.Key("name");
    json_.String(library_.name);
    Doc(library_.doc);
    json_.Key("helpStringDll");
    json_.String(library_.helpStringDll);
    Custom(library_.custom);
    json_.Key("imports");
    json_.BeginArray();
    for (const FullImport& import : library_.imports) {
      json_.BeginObject();
      json_.Key("guid");
      Guid(import.guid);
      json_.Key("version");
      Version(import.majorVersion, import.minorVersion);
      json_.Key("lcid");
      json_.Integer(import.lcid);
      json_.Key("name");
      json_.String(import.name);
      json_.Key("file");
      json_.String(import.fileName);
      json_.EndObject();
    }
    json_.EndArray();
    json_.EndObject();
  }

  void Implements(const std::vector<FullImpl>& impls) {
    json_.Key("implements");
    json_.BeginArray();
    for (const FullImpl& impl : impls) {
      json_.BeginObject();
      json_.Key("ref");
      Ref(impl.ref);
      json_.Key("flags");
      Flags(static_cast<unsigned>(impl.flags), kDumpImplFlags);
      Custom(impl.custom);
      json_.EndObject();
    }
    json_.EndArray();
  }

  void Functions(const std::vector<FullFunc>& funcs) {
    json_.Key("functions");
    json_.BeginArray();
    for (const FullFunc& func : funcs) Function(func);
    json_.EndArray();
  }

  void Type(const FullTypeInfo& type) {
    json_.BeginObject();
    json_.Key("name");
    json_.String(type.name);
    json_.Key("kind");
    Kind(type.kind, kDumpTypeKinds);
    json_.Key("guid");
    GuidOrNull(type.guid);
    json_.Key("version");
    Version(type.majorVersion, type.minorVersion);
    json_.Key("lcid");
    json_.Integer(type.lcid);
    json_.Key("flags");
    Flags(type.flags, kDumpTypeFlags);
    json_.Key("size");
    json_.Integer(type.instanceSize);
    json_.Key("alignment");
    json_.Integer(type.alignment);
    json_.Key("vtableSize");
    json_.Integer(type.view.vtableSize);
    Doc(type.doc);
    Custom(type.view.custom);
    Implements(type.view.impls);
    // The keys aliasOf, dllName and dual appear only where they apply, while the arrays are
    // written even when empty.
    if (type.kind == TKIND_ALIAS) {
      json_.Key("aliasOf");
      TypeDesc(type.aliased);
    }
    if (type.kind == TKIND_MODULE) {
      json_.Key("dllName");
      json_.String(type.dllName);
    }
    Functions(type.view.funcs);
    json_.Key("variables");
    json_.BeginArray();
    for (const FullVar& var : type.vars) Variable(var);
    json_.EndArray();
    // The other view of the interface goes in an object of its own, so that its functions and
    // flags don't mix with those above.
    if (type.hasDualInterface) {
      json_.Key("dual");
      json_.BeginObject();
      json_.Key("flags");
      Flags(type.dualInterface.typeFlags, kDumpTypeFlags);
      json_.Key("vtableSize");
      json_.Integer(type.dualInterface.vtableSize);
      Custom(type.dualInterface.custom);
      Implements(type.dualInterface.impls);
      Functions(type.dualInterface.funcs);
      json_.EndObject();
    }
    json_.Key("problems");
    Texts(type.problems);
    json_.EndObject();
  }

  void Function(const FullFunc& func) {
    json_.BeginObject();
    json_.Key("name");
    json_.String(func.name);
    json_.Key("memberId");
    json_.Integer(func.memberId);
    json_.Key("invokeKind");
    Kind(func.invokeKind, kDumpInvokeKinds);
    json_.Key("funcKind");
    Kind(func.funcKind, kDumpFuncKinds);
    json_.Key("callConv");
    Kind(func.callConv, kDumpCallConvs);
    json_.Key("vtableOffset");
    json_.Integer(func.vtableOffset);
    json_.Key("optionalCount");
    json_.Integer(func.optionalCount);
    json_.Key("flags");
    Flags(func.flags, kDumpFuncFlags);
    json_.Key("returns");
    TypeDesc(func.result);
    json_.Key("params");
    json_.BeginArray();
    for (const FullParam& param : func.params) {
      json_.BeginObject(true);
      json_.Key("name");
      json_.String(param.name);
      json_.Key("type");
      TypeDesc(param.type);
      json_.Key("flags");
      Flags(param.flags, kDumpParamFlags);
      // A missing key means no default at all; a default that is empty or null still writes an
      // object with its vt.
      if (param.hasDefault) {
        json_.Key("default");
        Value(param.defaultValue);
      }
      Custom(param.custom);
      json_.EndObject();
    }
    json_.EndArray();
    Doc(func.doc);
    Custom(func.custom);
    if (func.hasEntry) {
      json_.Key("dllName");
      json_.String(func.dllName);
      json_.Key("entry");
      // The JSON type tells the two apart: a string is the entry's name, a number its ordinal.
      if (func.entryName.empty())
        json_.Integer(func.entryOrdinal);
      else
        json_.String(func.entryName);
    }
    json_.EndObject();
  }

  void Variable(const FullVar& var) {
    json_.BeginObject();
    json_.Key("name");
    json_.String(var.name);
    json_.Key("memberId");
    json_.Integer(var.memberId);
    json_.Key("varKind");
    Kind(var.varKind, kDumpVarKinds);
    json_.Key("type");
    TypeDesc(var.type);
    // A constant has a value and an instance field an offset; other kinds of variable get neither
    // key.
    if (var.varKind == VAR_CONST) {
      json_.Key("value");
      Value(var.value);
    } else if (var.varKind == VAR_PERINSTANCE) {
      json_.Key("offset");
      json_.Integer(var.offset);
    }
    json_.Key("flags");
    Flags(var.flags, kDumpVarFlags);
    Doc(var.doc);
    Custom(var.custom);
    json_.EndObject();
  }

  const FullLibrary& library_;
  JsonText json_;
  std::string typeText_;  // one room for the IDL text of every type description
};

}  // namespace

std::string LibraryDumpJson(const FullLibrary& library) { return Dumper(library).Write(); }
