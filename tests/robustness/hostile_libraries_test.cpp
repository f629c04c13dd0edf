// Hostile libraries: shapes that push each fixed buffer of the program to its end and past it,
// written with the platform's own writer or, where it can't store them, read through the test
// doubles. Each either shows its library or fails with an error code; under the tests' guarded
// buffers a write past a buffer faults, and a description without end would overflow the stack
// or hang. The full reader and the IDL writer read each library too. The cases run in child
// processes, as the corrupted libraries do, so that an end in the platform's code (writing or
// reading the library) is told from one in the program's.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/arena.h"
#include "common/error_codes.h"
#include "common/text.h"
#include "present/idl_writer.h"
#include "present/library_tree.h"
#include "present/line_text.h"
#include "present/reports.h"
#include "support/child_test.h"
#include "support/faulty_type_info.h"
#include "support/library_window.h"
#include "support/model_walk.h"
#include "support/platform_walk.h"
#include "support/scratch_class.h"
#include "support/shown_library.h"
#include "support/typelib_writer.h"
#include "typelib/full_reader.h"
#include "typelib/loader.h"
#include "typelib/model_lifetime.h"
#include "typelib/type_text.h"

namespace {

// The sizes of the buffers that the texts of a library reach.
constexpr size_t kPrototypeSize = 1024;
constexpr size_t kPropertyTypeSize = 60;
constexpr size_t kNameLimit = 255;  // the most of a name that the platform's writer keeps

// stem, padded with 'x' (or cut) to length characters.
std::wstring Sized(const std::wstring& stem, size_t length) {
  std::wstring text = stem.substr(0, length);
  text.resize(length, L'x');
  return text;
}

// The names here are plain ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Type descriptions that point at one another, kept alive together.
class Descs {
 public:
  static TYPEDESC Plain(VARTYPE vt) {
    TYPEDESC desc{};
    desc.vt = vt;
    return desc;
  }
  static TYPEDESC User(HREFTYPE ref) {
    TYPEDESC desc{};
    desc.vt = VT_USERDEFINED;
    desc.hreftype = ref;
    return desc;
  }
  // A pointer (or, with VT_SAFEARRAY, a safe array) of to.
  TYPEDESC Pointer(const TYPEDESC& to, VARTYPE vt = VT_PTR) {
    TYPEDESC desc{};
    desc.vt = vt;
    desc.lptdesc = &descs_.emplace_back(to);
    return desc;
  }
  TYPEDESC Pointers(const TYPEDESC& to, int depth) {
    TYPEDESC desc = to;
    for (int i = 0; i < depth; ++i) desc = Pointer(desc);
    return desc;
  }
  TYPEDESC Array(const TYPEDESC& element, const std::vector<SAFEARRAYBOUND>& bounds) {
    std::string& storage = arrays_.emplace_back(sizeof(ARRAYDESC) + bounds.size() * sizeof(SAFEARRAYBOUND), '\0');
    auto* array = reinterpret_cast<ARRAYDESC*>(storage.data());
    array->tdescElem = element;
    array->cDims = static_cast<USHORT>(bounds.size());
    std::copy(bounds.begin(), bounds.end(), array->rgbounds);
    TYPEDESC desc{};
    desc.vt = VT_CARRAY;
    desc.lpadesc = array;
    return desc;
  }
  // Arrays of arrays, depth levels of one element each, around element.
  TYPEDESC Nested(const TYPEDESC& element, int depth) {
    TYPEDESC desc = element;
    for (int i = 0; i < depth; ++i) desc = Array(desc, {{1, 0}});
    return desc;
  }
  // A description that contains itself: an array of two of itself, or a pointer (or safe
  // array) to itself.
  TYPEDESC Endless(VARTYPE vt) {
    TYPEDESC& desc = descs_.emplace_back();
    desc.vt = vt;
    if (vt == VT_CARRAY) {
      desc = Array(Plain(VT_I4), {{2, 0}});
      desc.lpadesc->tdescElem = desc;
    } else {
      desc.lptdesc = &desc;
    }
    return desc;
  }

 private:
  std::deque<TYPEDESC> descs_;
  std::deque<std::string> arrays_;
};

// The bounds "[0 ...n ]" of dimensions of one and of eleven elements whose text, after a
// prefix of prefixLength characters, makes exactly length characters.
std::vector<SAFEARRAYBOUND> BoundsOfLength(size_t prefixLength, size_t length, std::string* text) {
  // "[0 ...0 ]" has 9 characters, "[0 ...10 ]" 10.
  // Every length from 72 on is made of nines and tens.
  size_t rest = length - prefixLength, tens = 0;
  EXPECT_GE(rest, 72u);
  while (10 * tens <= rest && (rest - 10 * tens) % 9 != 0) ++tens;
  std::vector<SAFEARRAYBOUND> bounds((rest - 10 * tens) / 9, SAFEARRAYBOUND{1, 0});
  bounds.insert(bounds.end(), tens, SAFEARRAYBOUND{11, 0});
  text->clear();
  for (const SAFEARRAYBOUND& b : bounds) *text += b.cElements == 1 ? "[0 ...0 ]" : "[0 ...10 ]";
  return bounds;
}

void SetDoc(ICreateTypeInfo* type, const std::wstring& doc) {
  EXPECT_EQ(type->SetDocString(const_cast<LPOLESTR>(doc.c_str())), S_OK);
}

// One type of each kind, every name of length characters (each begins with its own stem),
// using a structure T by value, by pointer, in arrays and through aliases.
void WriteEveryKind(TypeLibWriter& writer, size_t length) {
  Descs descs;
  auto name = [length](const std::wstring& stem) { return Sized(stem, length); };
  writer.Library()->SetName(const_cast<LPOLESTR>(name(L"Library").c_str()));
  writer.Library()->SetHelpFileName(const_cast<LPOLESTR>(name(L"help").c_str()));
  auto t = writer.AddType(name(L"T").c_str(), TKIND_RECORD);
  TypeLibWriter::AddField(t.Get(), 0, name(L"tValue").c_str(), Descs::Plain(VT_I4));

  auto record = writer.AddType(name(L"Record").c_str(), TKIND_RECORD);
  SetDoc(record.Get(), name(L"recordDoc"));
  const TYPEDESC user = Descs::User(TypeLibWriter::RefTo(record.Get(), t.Get()));
  const TYPEDESC fields[] = {Descs::Plain(VT_I4), user, descs.Pointer(user), descs.Array(user, {{4, 0}, {2, -1}}),
                             descs.Pointer(Descs::Plain(VT_BSTR), VT_SAFEARRAY)};
  for (UINT i = 0; i < std::size(fields); ++i)
    TypeLibWriter::AddField(record.Get(), i, name(L"field" + std::to_wstring(i)).c_str(), fields[i]);

  VARIANT value{};
  value.vt = VT_I4;
  auto enumeration = writer.AddType(name(L"Enum").c_str(), TKIND_ENUM);
  auto module = writer.AddType(name(L"Module").c_str(), TKIND_MODULE);
  for (UINT i = 0; i < 3; ++i) {
    value.lVal = static_cast<LONG>(i) - 1;
    TypeLibWriter::AddConstant(enumeration.Get(), i, name(L"enum" + std::to_wstring(i)).c_str(), value);
    TypeLibWriter::AddConstant(module.Get(), i, name(L"const" + std::to_wstring(i)).c_str(), value);
  }
  auto union_ = writer.AddType(name(L"Union").c_str(), TKIND_UNION);
  TypeLibWriter::AddField(union_.Get(), 0, name(L"asLong").c_str(), Descs::Plain(VT_I4));
  TypeLibWriter::AddField(union_.Get(), 1, name(L"asT").c_str(),
                          Descs::User(TypeLibWriter::RefTo(union_.Get(), t.Get())));

  // (A reference belongs to the type that refers: each type names T through its own.)
  auto alias = writer.AddType(name(L"Alias").c_str(), TKIND_ALIAS);
  TYPEDESC aliased = Descs::User(TypeLibWriter::RefTo(alias.Get(), t.Get()));
  EXPECT_EQ(alias->SetTypeDescAlias(&aliased), S_OK);
  auto pointerAlias = writer.AddType(name(L"PointerAlias").c_str(), TKIND_ALIAS);
  TYPEDESC pointerToT = descs.Pointer(Descs::User(TypeLibWriter::RefTo(pointerAlias.Get(), t.Get())));
  EXPECT_EQ(pointerAlias->SetTypeDescAlias(&pointerToT), S_OK);

  auto methods = [&](ICreateTypeInfo* type, FUNCKIND kind) {
    const TYPEDESC typeUser = Descs::User(TypeLibWriter::RefTo(type, t.Get()));
    const TYPEDESC pointer = descs.Pointer(typeUser);
    TypeLibWriter::AddFunction(type, 0, kind, {name(L"Move"), name(L"by"), name(L"to"), name(L"at")},
                               Descs::Plain(VT_HRESULT), {Descs::Plain(VT_I4), pointer, typeUser});
    TypeLibWriter::AddFunction(type, 1, kind, {name(L"Fetch"), name(L"from")}, pointer,
                               {descs.Array(typeUser, {{3, 0}})});
  };
  auto interface_ = writer.AddType(name(L"IMethods").c_str(), TKIND_INTERFACE);
  SetDoc(interface_.Get(), name(L"interfaceDoc"));
  methods(interface_.Get(), FUNC_PUREVIRTUAL);
  auto derived = writer.AddType(name(L"IDerived").c_str(), TKIND_INTERFACE);
  TypeLibWriter::AddImplementedType(derived.Get(), 0, interface_.Get());

  // (The platform reads a dispinterface that doesn't implement IDispatch with IDispatch's
  // functions counted but not there.)
  auto dispatch = writer.AddType(name(L"DMethods").c_str(), TKIND_DISPATCH);
  TypeLibWriter::ImplementIDispatch(dispatch.Get());
  methods(dispatch.Get(), FUNC_DISPATCH);
  auto properties = writer.AddType(name(L"DProperties").c_str(), TKIND_DISPATCH);
  TypeLibWriter::ImplementIDispatch(properties.Get());
  const TYPEDESC propertyTypes[] = {Descs::Plain(VT_I4), Descs::User(TypeLibWriter::RefTo(properties.Get(), t.Get()))};
  for (UINT i = 0; i < std::size(propertyTypes); ++i) {
    VARDESC var{};
    var.memid = static_cast<MEMBERID>(i + 1);
    var.varkind = VAR_DISPATCH;
    var.elemdescVar.tdesc = propertyTypes[i];
    EXPECT_EQ(properties->AddVarDesc(i, &var), S_OK);
    EXPECT_EQ(properties->SetVarName(i, const_cast<LPOLESTR>(name(L"prop" + std::to_wstring(i)).c_str())), S_OK);
  }

  auto coclass = writer.AddType(name(L"CoClass").c_str(), TKIND_COCLASS);
  TypeLibWriter::AddImplementedType(coclass.Get(), 0, interface_.Get());
  TypeLibWriter::AddImplementedType(coclass.Get(), 1, dispatch.Get());
  TypeLibWriter::AddImplementedType(coclass.Get(), 2, properties.Get());
}

// The lengths of the names of the library and of every record of the model but the functions
// of the platform's own IDispatch, which a dispinterface may show.
std::vector<size_t> NameLengths(const LibraryInfo& info) {
  static const std::string platformNames[] = {"QueryInterface", "AddRef",        "Release", "GetTypeInfoCount",
                                              "GetTypeInfo",    "GetIDsOfNames", "Invoke"};
  std::vector<size_t> lengths{std::strlen(info.name)};
  ForEachRecord(info, [&](const DocHeader* record) {
    if (std::find(std::begin(platformNames), std::end(platformNames), record->name) == std::end(platformNames))
      lengths.push_back(std::strlen(record->name));
  });
  return lengths;
}

// The type text of the structure's field index.
std::string FieldType(const LibraryInfo& info, const char* structure, int index) {
  const TypeEntry* entry = FindEntry(info, structure);
  if (!entry || !entry->recordInfo) return "<no such structure>";
  const MemberEntry* member = ListAt(entry->recordInfo->members, index);
  return member && member->typeText ? member->typeText : "<no type text>";
}

size_t CountLines(const ShownLibrary& shown, const std::string& prefix) {
  return std::count_if(shown.lines.begin(), shown.lines.end(),
                       [&](const TreeLine& line) { return line.text.rfind(prefix, 0) == 0; });
}

// The text of a function report's last line: its prototype and invoke kind.
std::string PrototypeLine(const std::string& report) { return report.substr(report.rfind('\n') + 1); }

struct HostileCase {
  std::string label;
  std::function<void(TypeLibWriter&)> write;
  // The doubles the written library is read through; unset: the loader reads the file itself.
  std::function<TypeLibFaults()> doubles;
  // What a library that loaded must show.
  std::function<void(const LibraryInfo&, const ShownLibrary&)> check;
  // The platform may read the written shape back as something it can't load.
  bool mayFail = false;
};

// The written library, read through doubles that give every type info these faults.
std::function<TypeLibFaults()> Everywhere(TypeInfoFaults faults) {
  faults.referencedAlike = true;
  auto shared = std::make_shared<const TypeInfoFaults>(std::move(faults));
  return [shared] {
    TypeLibFaults library;
    library.otherTypeInfos = shared;
    return library;
  };
}

void AddEveryKindCases(std::vector<HostileCase>& cases) {
  // Names as long as the platform's writer keeps them, and just past that.
  for (size_t length : {kNameLimit - 1, kNameLimit, kNameLimit + 1}) {
    std::function<void(const LibraryInfo&, const ShownLibrary&)> namesKept = [=](const LibraryInfo& info,
                                                                                 const ShownLibrary&) {
      for (size_t shown : NameLengths(info)) EXPECT_EQ(shown, length);
    };
    cases.push_back({"every name " + std::to_string(length) + " characters long",
                     [=](TypeLibWriter& w) { WriteEveryKind(w, length); }, nullptr,
                     length <= kNameLimit ? namesKept : nullptr, length > kNameLimit});
  }
  // Every name, documentation string and help file at and past the end of each buffer a name
  // reaches: the property type's, the type text's, the line's (after "Interface "), the wide
  // and narrow conversions', the prototype's and the report's.
  for (size_t length :
       {59, 60, 61, 299, 300, 301, 501, 502, 503, 510, 511, 512, 513, 1023, 1024, 1025, 2047, 2048, 2049, 70000}) {
    TypeInfoFaults faults;
    faults.text = [length](const wchar_t* real) { return Sized(real ? real : L"", length); };
    cases.push_back({"every text " + std::to_string(length) + " characters long",
                     [](TypeLibWriter& w) { WriteEveryKind(w, 8); }, Everywhere(faults),
                     [=](const LibraryInfo& info, const ShownLibrary& shown) {
                       // Every name but the library's, which the doubles don't give.
                       const size_t kept = std::min<size_t>(length, TEXT_BUFFER_SIZE - 1);
                       std::vector<size_t> names = NameLengths(info);
                       for (size_t name = 1; name < names.size(); ++name) EXPECT_EQ(names[name], kept);
                       EXPECT_EQ(FieldType(info, Narrow(Sized(L"Record", kept)).c_str(), 1).size(),
                                 std::min<size_t>(kept, TYPE_TEXT_SIZE - 1));
                       for (const TreeLine& line : shown.lines) {
                         if (line.text.rfind("Interface ", 0) != 0) continue;
                         EXPECT_EQ(line.text.size(), std::min<size_t>(10 + kept, LINE_TEXT_SIZE - 1));
                       }
                     }});
  }
}

void AddPrototypeCases(std::vector<HostileCase>& cases) {
  // Five parameters whose names make the prototype "HRESULT name( long p1, ...)" exactly length
  // characters long.
  for (size_t length : {kPrototypeSize - 2, kPrototypeSize - 1, kPrototypeSize, kPrototypeSize + 1, size_t{1500}}) {
    std::vector<std::wstring> names{Sized(L"Function", 200)};
    const size_t fixed = std::string("HRESULT ").size() + 200 + 2 + 5 * std::string("long ").size() + 4 * 2 + 1;
    size_t rest = length - fixed;
    for (int p = 0; p < 5; ++p) names.push_back(Sized(L"param" + std::to_wstring(p), rest / 5 + (p < int(rest % 5))));
    std::string prototype = "HRESULT " + Narrow(names[0]) + "( ";
    for (int p = 1; p <= 5; ++p) prototype += "long " + Narrow(names[p]) + (p < 5 ? ", " : ")");
    cases.push_back({"a prototype of " + std::to_string(length) + " characters",
                     [=](TypeLibWriter& w) {
                       auto type = w.AddType(L"IPrototype", TKIND_INTERFACE);
                       TypeLibWriter::AddFunction(type.Get(), 0, FUNC_PUREVIRTUAL, names, Descs::Plain(VT_HRESULT),
                                                  std::vector<TYPEDESC>(5, Descs::Plain(VT_I4)));
                     },
                     nullptr,
                     [=](const LibraryInfo&, const ShownLibrary& shown) {
                       ASSERT_EQ(prototype.size(), length);
                       EXPECT_EQ(PrototypeLine(shown.reports.back()),
                                 prototype.substr(0, kPrototypeSize - 1) + " normal function");
                     }});
  }
  // A thousand parameters: the platform names the first nineteen, and the prototype is cut.
  cases.push_back({"a thousand parameters",
                   [](TypeLibWriter& w) {
                     auto type = w.AddType(L"IThousand", TKIND_INTERFACE);
                     std::vector<std::wstring> names{L"Many"};
                     for (int p = 0; p < 1000; ++p) names.push_back(L"p" + std::to_wstring(p));
                     TypeLibWriter::AddFunction(type.Get(), 0, FUNC_PUREVIRTUAL, names, Descs::Plain(VT_HRESULT),
                                                std::vector<TYPEDESC>(1000, Descs::Plain(VT_I4)));
                   },
                   nullptr,
                   [](const LibraryInfo& info, const ShownLibrary& shown) {
                     const FunctionEntry* function = info.types->interfaceInfo->functions;
                     EXPECT_EQ(function->paramCount, 1000);
                     EXPECT_EQ(ListLength(function->params), 1000);
                     EXPECT_STREQ(ListAt(function->params, 999)->name, "<none>");
                     EXPECT_EQ(PrototypeLine(shown.reports.back()).size(),
                               kPrototypeSize - 1 + std::string(" normal function").size());
                   }});
}

// Reports of functions whose documentation strings grow one character at a time across the end
// of the report buffer; the longest name and help file the writer keeps, and a prototype that
// fills its own buffer, leave a few hundred characters for them.
void AddReportCase(std::vector<HostileCase>& cases) {
  constexpr int kFirstDoc = 300, kDocs = 40;
  cases.push_back({"function reports across the report buffer's end",
                   [](TypeLibWriter& w) {
                     w.Library()->SetHelpFileName(const_cast<LPOLESTR>(Sized(L"help", kNameLimit).c_str()));
                     auto type = w.AddType(L"IReports", TKIND_INTERFACE);
                     std::vector<std::wstring> params;
                     for (int p = 0; p < 19; ++p) params.push_back(Sized(L"p" + std::to_wstring(p), kNameLimit));
                     for (int f = 0; f < kDocs; ++f) {
                       std::vector<std::wstring> names{Sized(L"F" + std::to_wstring(f), kNameLimit)};
                       names.insert(names.end(), params.begin(), params.end());
                       TypeLibWriter::AddFunction(type.Get(), f, FUNC_PUREVIRTUAL, names, Descs::Plain(VT_HRESULT),
                                                  std::vector<TYPEDESC>(19, Descs::Plain(VT_I4)));
                       std::wstring doc = Sized(L"doc", kFirstDoc + f);
                       EXPECT_EQ(type->SetFuncDocString(f, const_cast<LPOLESTR>(doc.c_str())), S_OK);
                     }
                   },
                   nullptr,
                   [](const LibraryInfo&, const ShownLibrary& shown) {
                     std::vector<size_t> lengths;
                     for (size_t r = 2; r < shown.reports.size(); ++r) lengths.push_back(shown.reports[r].size());
                     ASSERT_EQ(lengths.size(), size_t{kDocs});
                     // Each report one longer than the one before, until they fill the buffer.
                     auto full = std::find(lengths.begin(), lengths.end(), REPORT_SIZE - 1);
                     ASSERT_NE(full, lengths.begin()) << "the first report is already cut";
                     ASSERT_LT(full + 1, lengths.end()) << "no report is cut";
                     EXPECT_EQ(full[-1], REPORT_SIZE - 2);
                     EXPECT_TRUE(std::all_of(full, lengths.end(), [](size_t n) { return n == REPORT_SIZE - 1; }));
                   }});
}

void AddTypeTextCases(std::vector<HostileCase>& cases) {
  // Fixed arrays whose bounds make the type text end at and past the end of its buffer, after
  // a plain element and after the longest name the writer keeps.
  for (bool named : {false, true}) {
    for (size_t length : {TYPE_TEXT_SIZE - 2, TYPE_TEXT_SIZE - 1, TYPE_TEXT_SIZE, TYPE_TEXT_SIZE + 1}) {
      std::wstring elementName = Sized(L"Element", 200);
      std::string element = named ? Narrow(elementName) : "long ", bounds;
      std::vector<SAFEARRAYBOUND> dims = BoundsOfLength(element.size(), length, &bounds);
      cases.push_back({std::string("an array of ") + (named ? "a named type" : "long") + " whose text is " +
                           std::to_string(length) + " characters long",
                       [=](TypeLibWriter& w) {
                         Descs descs;
                         auto user = w.AddType(elementName.c_str(), TKIND_RECORD);
                         TypeLibWriter::AddField(user.Get(), 0, L"value", Descs::Plain(VT_I4));
                         auto holder = w.AddType(L"Holder", TKIND_RECORD);
                         TYPEDESC elementDesc =
                             named ? Descs::User(TypeLibWriter::RefTo(holder.Get(), user.Get())) : Descs::Plain(VT_I4);
                         TypeLibWriter::AddField(holder.Get(), 0, L"array", descs.Array(elementDesc, dims));
                       },
                       nullptr,
                       [=](const LibraryInfo& info, const ShownLibrary&) {
                         ASSERT_EQ((element + bounds).size(), length);
                         EXPECT_EQ(FieldType(info, "Holder", 0), (element + bounds).substr(0, TYPE_TEXT_SIZE - 1));
                       }});
    }
  }
  // Many dimensions, and the widest bounds.
  cases.push_back(
      {"an array of a thousand dimensions and one of the widest bounds",
       [](TypeLibWriter& w) {
         Descs descs;
         auto holder = w.AddType(L"Holder", TKIND_RECORD);
         TypeLibWriter::AddField(holder.Get(), 0, L"many",
                                 descs.Array(Descs::Plain(VT_I4), std::vector<SAFEARRAYBOUND>(1000, {1, 0})));
         TypeLibWriter::AddField(holder.Get(), 1, L"widest",
                                 descs.Array(Descs::Plain(VT_I4), {{ULONG_MAX, INT_MIN}, {ULONG_MAX, INT_MAX}}));
       },
       nullptr,
       [](const LibraryInfo& info, const ShownLibrary&) {
         EXPECT_EQ(FieldType(info, "Holder", 0).size(), TYPE_TEXT_SIZE - 1);
         EXPECT_EQ(FieldType(info, "Holder", 1), "long [-2147483648 ...2147483646 ][2147483647 ...2147483645 ]");
       }});
  // Pointers to pointers: the texts look one level down.
  for (int depth : {2, 100, 1000}) {
    cases.push_back({"pointers " + std::to_string(depth) + " levels deep",
                     [=](TypeLibWriter& w) {
                       Descs descs;
                       auto holder = w.AddType(L"Holder", TKIND_RECORD);
                       TypeLibWriter::AddField(holder.Get(), 0, L"pointer", descs.Pointers(Descs::Plain(VT_I4), depth));
                       TypeLibWriter::AddField(holder.Get(), 1, L"safeArray",
                                               descs.Pointer(descs.Pointers(Descs::Plain(VT_I4), depth), VT_SAFEARRAY));
                       auto type = w.AddType(L"IPointers", TKIND_INTERFACE);
                       TYPEDESC deep = descs.Pointers(Descs::Plain(VT_I4), depth);
                       TypeLibWriter::AddFunction(type.Get(), 0, FUNC_PUREVIRTUAL, {L"Deep", L"p"}, deep, {deep});
                     },
                     nullptr,
                     [](const LibraryInfo& info, const ShownLibrary& shown) {
                       EXPECT_EQ(FieldType(info, "Holder", 0), "pointer *");
                       EXPECT_EQ(FieldType(info, "Holder", 1), "pointer *");
                       EXPECT_EQ(PrototypeLine(shown.reports.back()), "pointer * Deep( pointer *  p) normal function");
                     }});
  }
}

// Properties whose type texts (a structure's name and one blank) end at and past the end of
// the property report's working buffer.
void AddPropertyTypeCase(std::vector<HostileCase>& cases) {
  for (size_t length : {kPropertyTypeSize - 2, kPropertyTypeSize - 1, kPropertyTypeSize, kPropertyTypeSize + 1}) {
    std::wstring typeName = Sized(L"Type", length - 1);
    cases.push_back({"a property type of " + std::to_string(length) + " characters",
                     [=](TypeLibWriter& w) {
                       auto user = w.AddType(typeName.c_str(), TKIND_RECORD);
                       TypeLibWriter::AddField(user.Get(), 0, L"value", Descs::Plain(VT_I4));
                       auto type = w.AddType(L"DProperty", TKIND_DISPATCH);
                       TypeLibWriter::ImplementIDispatch(type.Get());
                       VARDESC var{};
                       var.memid = 1;
                       var.varkind = VAR_DISPATCH;
                       var.elemdescVar.tdesc = Descs::User(TypeLibWriter::RefTo(type.Get(), user.Get()));
                       EXPECT_EQ(type->AddVarDesc(0, &var), S_OK);
                       EXPECT_EQ(type->SetVarName(0, const_cast<LPOLESTR>(L"Size")), S_OK);
                     },
                     nullptr,
                     [=](const LibraryInfo&, const ShownLibrary& shown) {
                       std::string typeText = Narrow(typeName) + " ";
                       EXPECT_EQ(shown.reports.back().substr(0, shown.reports.back().find('\r')),
                                 typeText.substr(0, kPropertyTypeSize - 1) + " Size()");
                     }});
  }
}

// Structure members whose lines ("type name") end at and past the end of the line buffer.
void AddLineCases(std::vector<HostileCase>& cases) {
  for (size_t length : {LINE_TEXT_SIZE - 2, LINE_TEXT_SIZE - 1, LINE_TEXT_SIZE, LINE_TEXT_SIZE + 1}) {
    std::wstring typeName = Sized(L"Type", kNameLimit);
    std::string typeText = Narrow(typeName) + "[0 ...0 ]";
    std::wstring memberName = Sized(L"member", length - typeText.size() - 1);
    cases.push_back({"a member line of " + std::to_string(length) + " characters",
                     [=](TypeLibWriter& w) {
                       Descs descs;
                       auto user = w.AddType(typeName.c_str(), TKIND_RECORD);
                       TypeLibWriter::AddField(user.Get(), 0, L"value", Descs::Plain(VT_I4));
                       auto holder = w.AddType(L"Holder", TKIND_RECORD);
                       TypeLibWriter::AddField(
                           holder.Get(), 0, memberName.c_str(),
                           descs.Array(Descs::User(TypeLibWriter::RefTo(holder.Get(), user.Get())), {{1, 0}}));
                     },
                     nullptr,
                     [=](const LibraryInfo&, const ShownLibrary& shown) {
                       std::string line = typeText + " " + Narrow(memberName);
                       ASSERT_EQ(line.size(), length);
                       ASSERT_FALSE(shown.lines.empty());
                       EXPECT_EQ(shown.lines.back().text, line.substr(0, LINE_TEXT_SIZE - 1));
                     }});
  }
}

void AddManyMemberCases(std::vector<HostileCase>& cases) {
  constexpr int kMembers = 10000;
  cases.push_back({"ten thousand members of an enum, a structure and a module",
                   [](TypeLibWriter& w) {
                     auto enumeration = w.AddType(L"Many", TKIND_ENUM);
                     auto record = w.AddType(L"Wide", TKIND_RECORD);
                     auto module = w.AddType(L"Constants", TKIND_MODULE);
                     VARIANT value{};
                     value.vt = VT_I4;
                     for (int i = 0; i < kMembers; ++i) {
                       value.lVal = i;
                       std::wstring name = L"m" + std::to_wstring(i);
                       TypeLibWriter::AddConstant(enumeration.Get(), i, name.c_str(), value);
                       TypeLibWriter::AddConstant(module.Get(), i, name.c_str(), value);
                       TypeLibWriter::AddField(record.Get(), i, name.c_str(), Descs::Plain(VT_I4));
                     }
                   },
                   nullptr,
                   [](const LibraryInfo&, const ShownLibrary& shown) {
                     EXPECT_EQ(shown.lines.size(), 3u * (kMembers + 1));
                     EXPECT_EQ(CountLines(shown, "m9999 = 9999"), 2u);
                   }});
  cases.push_back({"ten thousand methods and ten thousand properties",
                   [](TypeLibWriter& w) {
                     auto type = w.AddType(L"IMany", TKIND_INTERFACE);
                     auto dispatch = w.AddType(L"DMany", TKIND_DISPATCH);
                     TypeLibWriter::ImplementIDispatch(dispatch.Get());
                     for (int i = 0; i < kMembers; ++i) {
                       std::wstring name = L"M" + std::to_wstring(i);
                       TypeLibWriter::AddFunction(type.Get(), i, FUNC_PUREVIRTUAL, {name, L"value"},
                                                  Descs::Plain(VT_HRESULT), {Descs::Plain(VT_I4)});
                       VARDESC var{};
                       var.memid = i + 1;
                       var.varkind = VAR_DISPATCH;
                       var.elemdescVar.tdesc = Descs::Plain(VT_BSTR);
                       EXPECT_EQ(dispatch->AddVarDesc(i, &var), S_OK);
                       EXPECT_EQ(dispatch->SetVarName(i, const_cast<LPOLESTR>(name.c_str())), S_OK);
                     }
                   },
                   nullptr,
                   [](const LibraryInfo&, const ShownLibrary& shown) {
                     // A method's report, a property's report; and each a line.
                     EXPECT_EQ(shown.reports.size(), 1u + 2 + 7 + 2 * kMembers);
                     EXPECT_EQ(CountLines(shown, "M9999"), 2u);
                   }});
}

// Aliases and structures that name themselves, or each other.
void AddSelfReferenceCase(std::vector<HostileCase>& cases) {
  cases.push_back(
      {"aliases and structures that refer to themselves and to each other",
       [](TypeLibWriter& w) {
         Descs descs;
         auto alias = [&](const wchar_t* name) { return w.AddType(name, TKIND_ALIAS); };
         auto itself = alias(L"Itself"), ping = alias(L"Ping"), pong = alias(L"Pong");
         auto pointer = alias(L"PointerToItself"), array = alias(L"ArrayOfItself");
         auto set = [](ICreateTypeInfo* a, TYPEDESC desc) { EXPECT_EQ(a->SetTypeDescAlias(&desc), S_OK); };
         set(itself.Get(), Descs::User(TypeLibWriter::RefTo(itself.Get(), itself.Get())));
         set(ping.Get(), Descs::User(TypeLibWriter::RefTo(ping.Get(), pong.Get())));
         set(pong.Get(), Descs::User(TypeLibWriter::RefTo(pong.Get(), ping.Get())));
         set(pointer.Get(), descs.Pointer(Descs::User(TypeLibWriter::RefTo(pointer.Get(), pointer.Get()))));
         set(array.Get(), descs.Array(Descs::User(TypeLibWriter::RefTo(array.Get(), array.Get())), {{2, 0}}));
         // A chain of a hundred aliases, each naming the next.
         std::vector<ComPtr<ICreateTypeInfo>> chain;
         for (int i = 0; i < 100; ++i) chain.push_back(alias((L"Chain" + std::to_wstring(i)).c_str()));
         for (int i = 0; i < 100; ++i)
           set(chain[i].Get(),
               i < 99 ? Descs::User(TypeLibWriter::RefTo(chain[i].Get(), chain[i + 1].Get())) : Descs::Plain(VT_I4));
         auto node = w.AddType(L"Node", TKIND_RECORD);
         TYPEDESC self = Descs::User(TypeLibWriter::RefTo(node.Get(), node.Get()));
         TypeLibWriter::AddField(node.Get(), 0, L"next", descs.Pointer(self));
         TypeLibWriter::AddField(node.Get(), 1, L"copy", self);
         TypeLibWriter::AddField(node.Get(), 2, L"copies", descs.Array(self, {{2, 0}}));
       },
       nullptr,
       [](const LibraryInfo& info, const ShownLibrary&) {
         auto aliased = [&](const char* name) {
           const TypeEntry* entry = FindEntry(info, name);
           return entry && entry->aliasInfo ? std::string(entry->aliasInfo->aliasedType) : "<no alias>";
         };
         EXPECT_EQ(aliased("Itself"), "Itself");
         EXPECT_EQ(aliased("Ping"), "Pong");
         EXPECT_EQ(aliased("Pong"), "Ping");
         EXPECT_EQ(aliased("PointerToItself"), "PointerToItself*");
         EXPECT_EQ(aliased("ArrayOfItself"), "ArrayOfItself[0 ...1 ]");
         EXPECT_EQ(aliased("Chain0"), "Chain1");
         EXPECT_EQ(aliased("Chain99"), "long ");
         EXPECT_EQ(FieldType(info, "Node", 0), "Node*");
         EXPECT_EQ(FieldType(info, "Node", 1), "Node");
         EXPECT_EQ(FieldType(info, "Node", 2), "Node[0 ...1 ]");
       }});
}

// Descriptions that contain themselves, or go deeper than any real library, read through doubles
// as the declared type of every variable, function, parameter and alias. (Arrays of arrays come
// from the doubles alone: the platform's writer crashes or hangs at random on them, even a few
// levels deep, and then often in a later library of the same process.)
void AddEndlessDescriptionCases(std::vector<HostileCase>& cases) {
  struct Shape {
    std::string label;
    std::function<TYPEDESC(Descs&)> make;
    std::string text;
  };
  auto repeated = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all.substr(0, TYPE_TEXT_SIZE - 1);
  };
  // The levels past those the type texts follow add bounds but no element.
  const std::string arrayText = repeated("[0 ...1 ]", MAX_TYPE_DEPTH),
                    deepText = repeated("[0 ...0 ]", MAX_TYPE_DEPTH);
  const std::string shallowText = ("short " + repeated("[0 ...0 ]", MAX_TYPE_DEPTH)).substr(0, TYPE_TEXT_SIZE - 1);
  const Shape shapes[] = {
      {"arrays of arrays eight levels deep", [](Descs& d) { return d.Nested(Descs::Plain(VT_I2), 8); },
       "short " + repeated("[0 ...0 ]", 8)},
      {"arrays of arrays " + std::to_string(MAX_TYPE_DEPTH - 1) + " levels deep",
       [](Descs& d) { return d.Nested(Descs::Plain(VT_I2), MAX_TYPE_DEPTH - 1); }, shallowText},
      {"arrays of arrays " + std::to_string(MAX_TYPE_DEPTH) + " levels deep",
       [](Descs& d) { return d.Nested(Descs::Plain(VT_I2), MAX_TYPE_DEPTH); }, shallowText},
      {"arrays of arrays " + std::to_string(MAX_TYPE_DEPTH + 1) + " levels deep",
       [](Descs& d) { return d.Nested(Descs::Plain(VT_I2), MAX_TYPE_DEPTH + 1); }, deepText},
      {"an array of itself", [](Descs& d) { return d.Endless(VT_CARRAY); }, arrayText.substr(0, TYPE_TEXT_SIZE - 1)},
      {"a pointer to itself", [](Descs& d) { return d.Endless(VT_PTR); }, "pointer *"},
      {"a safe array of itself", [](Descs& d) { return d.Endless(VT_SAFEARRAY); }, "SAFEARRAY *"},
      {"arrays of arrays a hundred thousand levels deep",
       [](Descs& d) { return d.Nested(Descs::Plain(VT_I4), 100000); }, deepText},
      {"an array of 65535 dimensions",
       [](Descs& d) {
         return d.Array(Descs::Plain(VT_I4), std::vector<SAFEARRAYBOUND>(65535, {1, 0}));
       },
       ("long " + deepText).substr(0, TYPE_TEXT_SIZE - 1)},
  };
  for (const Shape& shape : shapes) {
    auto descs = std::make_shared<Descs>();
    auto declared = std::make_shared<TYPEDESC>(shape.make(*descs));
    TypeInfoFaults faults;
    faults.declaredType = declared.get();
    std::string text = shape.text;
    cases.push_back({"every declared type " + shape.label, [](TypeLibWriter& w) { WriteEveryKind(w, 8); },
                     Everywhere(faults),
                     // The description lives as long as the case.
                     [descs, declared, text](const LibraryInfo& info, const ShownLibrary&) {
                       EXPECT_EQ(FieldType(info, "Recordxx", 1), text);
                       const TypeEntry* alias = FindEntry(info, "Aliasxxx");
                       ASSERT_TRUE(alias && alias->aliasInfo);
                       EXPECT_EQ(std::string(alias->aliasInfo->aliasedType), text);
                     }});
  }
}

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases;
  AddEveryKindCases(cases);
  AddPrototypeCases(cases);
  AddReportCase(cases);
  AddTypeTextCases(cases);
  AddPropertyTypeCase(cases);
  AddLineCases(cases);
  AddManyMemberCases(cases);
  AddSelfReferenceCase(cases);
  AddEndlessDescriptionCases(cases);
  return cases;
}

// The library in path read as the loader reads it, through doubles.
ErrorCode LoadThroughDoubles(const std::wstring& path, const TypeLibFaults& faults, LibraryInfo& info) {
  DropModel(info);
  TypeLibPtr real;
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, real.Put())) || !real) return ERR_LOAD_LIBRARY;
  TypeLibPtr library = MakeFaultyTypeLib(real.Get(), faults);
  info.arena = new Arena;
  info.name = info.arena->CopyText("Hostile");
  info.docString = info.helpFile = info.arena->CopyText("<none>");
  info.serverFile = info.arena->CopyText(Narrow(path).c_str());
  info.typeCount = static_cast<int32_t>(library->GetTypeInfoCount());
  return ReadTypeInfos(*info.arena, library.Get(), &info.types, info.typeCount);
}

}  // namespace

// Runs in the child only: the cases from the parent's index on, one line per phase.
TEST(HostileLibraries, ChildRunsCases) {
  if (ChildArgument().empty()) GTEST_SKIP() << "runs as the child of ShowOrFailWithACode";
  const std::vector<HostileCase> cases = HostileCases();
  ScratchClass control;
  LibraryWindow window;
  LoadedModel model;
  RunCasesFromArgument(static_cast<int>(cases.size()), [&](int i) {
    const HostileCase& c = cases[i];
    ReportPhase(i, "write", c.label);
    TypeLibWriter writer(L"Hostile");
    c.write(writer);
    ASSERT_TRUE(writer.SaveAndLoad());
    ReportPhase(i, "platform", c.label);
    WalkLibrary(writer.Path().c_str());
    ReportPhase(i, "program", c.label);
    ErrorCode rc;
    if (c.doubles) {
      rc = LoadThroughDoubles(writer.Path(), c.doubles(), model.info);
    } else {
      control.RegisterServer(writer.Path());
      rc = LoadLibraryInfo(&control.Clsid(), model.info);
    }
    if (rc == ERR_NONE) {
      ShownLibrary shown = ShowWholeLibrary(model.info, window);
      if (c.check) c.check(model.info, shown);
    } else {
      EmptyLibraryTree(window.dialog);
      EXPECT_TRUE(c.mayFail && rc < 0) << c.label << ": " << rc;
    }
    // The full reader and the IDL writer read what the dialog read, and drop no type silently.
    ReportPhase(i, "idl", c.label);
    FullLibrary full;
    Outcome fullRc = ERR_LOAD_LIBRARY;
    if (c.doubles) {
      TypeLibPtr real;
      if (SUCCEEDED(LoadTypeLibEx(writer.Path().c_str(), REGKIND_NONE, real.Put())) && real)
        fullRc = ReadFullLibrary(MakeFaultyTypeLib(real.Get(), c.doubles()).Get(), full);
    } else {
      fullRc = ReadFullLibraryFile(writer.Path().c_str(), full);
    }
    if (rc == ERR_NONE) {
      EXPECT_EQ(fullRc, ERR_NONE) << c.label;
    }
    if (fullRc == ERR_NONE) {
      const std::string idl = LibraryIdl(full);
      EXPECT_NE(idl.find("\r\nlibrary " + full.name), std::string::npos) << c.label;
      for (const FullTypeInfo& type : full.types)
        EXPECT_NE(idl.find(" " + type.name), std::string::npos) << c.label << ": " << type.name;
    }
    ReportPhase(i, "done", std::to_string(rc));
    DeleteFileW(writer.Path().c_str());
  });
}

TEST(HostileLibraries, ShowOrFailWithACode) {
  const int count = static_cast<int>(HostileCases().size());
  // Writing ten thousand members takes seconds, and many more on a busy machine.
  CorpusRun run = RunCorpusInChildren("HostileLibraries.ChildRunsCases", count, 120000);
  EXPECT_EQ(run.failure, "");
  // The platform writes and reads every one of these shapes: a child may end nowhere.
  for (const CaseEnd& end : run.ends) ADD_FAILURE() << DescribeEnd(end);
  std::printf("%d hostile libraries, %zu of them ended a child\n", count, run.ends.size());
}
