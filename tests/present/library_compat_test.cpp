// The comparison of two versions of a library: pairs written with CreateTypeLib2, an original
// and the same library with one change, each change classed by whom it breaks. Wine's
// CreateTypeLib2 lays out no structure (sizes and offsets read 0), so the rules of layouts are
// shown on libraries that widl lays out (tests/cli/compat_test.cpp).
#include "present/library_compat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "support/typelib_writer.h"
#include "typelib/full_reader.h"

namespace {

// The number n goes into the first field alone, so two GUIDs differ exactly when their numbers do.
// Guid(50) prints as {5A1E0032-0027-4C0A-9B31-001122334455}, since 50 is 0x32, and the custom data
// case expects that very text. A new type or case needs a number not yet taken.
GUID Guid(unsigned n) { return {0x5A1E0000u + n, 0x27, 0x4C0A, {0x9B, 0x31, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}}; }

// The defaults describe an [in] long, so {L"size"} alone is a whole parameter.
struct Param {
  std::wstring name;
  VARTYPE vt = VT_I4;
  USHORT flags = PARAMFLAG_FIN;
};

// The constructor takes a bare name, so {L"Clear"} is a whole method: HRESULT, no parameters, an
// id from its index.
struct Method {
  Method(std::wstring name, MEMBERID id = 0, INVOKEKIND invoke = INVOKE_FUNC, VARTYPE result = VT_HRESULT,
         std::vector<Param> params = {})
      : name(std::move(name)), id(id), invoke(invoke), result(result), params(std::move(params)) {}
  std::wstring name;
  MEMBERID id;  // 0: 0x60000000 + its index
  INVOKEKIND invoke;
  VARTYPE result;  // VT_EMPTY: void
  std::vector<Param> params;
  // Not a constructor argument; the calling convention case sets it on a finished Method.
  CALLCONV callConv = CC_STDCALL;
};

// Written as a variable of the dispinterface (a VARDESC), not as get and put functions. Count is
// of this kind, while Title is a pair of functions in events, so the cases cover both ways to
// state a property.
struct Property {
  std::wstring name;
  MEMBERID id;
  VARTYPE vt = VT_I4;
  // VARFLAG_ bits. VARFLAG_FREADONLY is what takes the put away from such a property.
  WORD flags = 0;
};

struct Constant {
  std::wstring name;
  int value;
};

// An entry of the coclass, found by name in Written. The flags are IMPLTYPEFLAG_ bits and mark the
// [default] and [source] entries.
struct Impl {
  std::wstring name;  // IShapes, IExtra, IMore or DShapeEvents
  INT flags = 0;
};

// What one written library holds. Each case changes one thing of it.
struct Shape {
  GUID library = Guid(1);
  WORD minor = 0;
  std::vector<Constant> colors = {{L"Red", 0}, {L"Green", 1}};  // enum Colors
  VARTYPE pointY = VT_I4;                                       // struct Point {long x; long y;}
  bool withHandle = true;                                       // typedef long Handle
  VARTYPE handle = VT_I4;
  int max = 10;  // module Limits { const long Max }
  GUID shapesGuid = Guid(2);
  std::wstring shapesName = L"IShapes";
  bool shapesOnIDispatch = false;  // else on IUnknown
  // Both ids are 0, so Draw gets 0x60000000 and Clear 0x60000001. The cases reach the methods by
  // position: 0 is Draw with its one parameter, 1 is Clear, the last.
  std::vector<Method> shapes = {{L"Draw", 0, INVOKE_FUNC, VT_HRESULT, {{L"size"}}}, {L"Clear"}};
  std::wstring shapesDoc;
  DWORD shapesHelpContext = 0;
  WORD shapesFlags = 0;
  int shapesCustom = 0;  // custom data under Guid(50) when not 0
  // The get and the put of Title share id 4 and differ by invoke kind. The cases count on this
  // order: Fire at 0, the get at 1, the put last, where pop_back removes it.
  std::vector<Method> events = {
      {L"Fire", 1, INVOKE_FUNC, VT_EMPTY, {{L"code"}}},
      {L"Title", 4, INVOKE_PROPERTYGET, VT_BSTR},
      {L"Title", 4, INVOKE_PROPERTYPUT, VT_EMPTY, {{L"value", VT_BSTR}}},
  };
  std::vector<Property> eventProperties = {{L"Count", 5}};
  // Position matters here too: the [default] case moves the flag from entry 0 to entry 1, and the
  // [default, source] case strips the default flag from entry 2.
  std::vector<Impl> impls = {{L"IShapes", IMPLTYPEFLAG_FDEFAULT},
                             {L"IExtra"},
                             {L"DShapeEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  WORD classFlags = TYPEFLAG_FCANCREATE;
  bool withBrush = false;  // a type more
};

// Makes the interface with this IID, taken from stdole2.tlb, the base of the type: a reference to
// it is added first, and that reference becomes implemented type 0. ASSERT_EQ leaves just this
// helper, so after a failure Written goes on, with the failure already recorded.
void Base(ICreateTypeInfo* type, REFIID iid) {
  TypeLibPtr stdole;
  ASSERT_EQ(LoadTypeLib(L"stdole2.tlb", stdole.Put()), S_OK);
  TypeInfoPtr base;
  ASSERT_EQ(stdole->GetTypeInfoOfGuid(iid, base.Put()), S_OK);
  HREFTYPE ref = 0;
  ASSERT_EQ(type->AddRefTypeInfo(base.Get(), &ref), S_OK);
  ASSERT_EQ(type->AddImplType(0, ref), S_OK);
}

// Appends the methods in order; the position in the list is the function index as well as the
// source of a default id. The kind is FUNC_PUREVIRTUAL for vtable interfaces and FUNC_DISPATCH for
// the dispinterface. As in Base, a failed ASSERT_EQ ends this helper and not the test.
void AddMethods(ICreateTypeInfo* type, const std::vector<Method>& methods, FUNCKIND kind) {
  for (UINT i = 0; i < methods.size(); ++i) {
    const Method& method = methods[i];
    // Zero-filled, so what is not set below stays 0. The FUNCDESC points into this vector, which
    // therefore has to live until AddFuncDesc returns.
    std::vector<ELEMDESC> params(method.params.size());
    for (size_t p = 0; p < params.size(); ++p) {
      params[p].tdesc.vt = method.params[p].vt;
      params[p].paramdesc.wParamFlags = method.params[p].flags;
    }
    FUNCDESC desc{};
    // An id of 0 means "take the index", so 0 itself cannot be asked for. Inserting First before
    // Draw gives First 0x60000000 and shifts Draw to 0x60000001 and Clear to 0x60000002.
    desc.memid = method.id ? method.id : static_cast<MEMBERID>(0x60000000 + i);
    desc.funckind = kind;
    desc.invkind = method.invoke;
    desc.callconv = method.callConv;
    desc.cParams = static_cast<SHORT>(params.size());
    desc.lprgelemdescParam = params.data();
    // VT_EMPTY marks void in the tables of this test; a FUNCDESC states it as VT_VOID.
    desc.elemdescFunc.tdesc.vt = method.result == VT_EMPTY ? static_cast<VARTYPE>(VT_VOID) : method.result;
    ASSERT_EQ(type->AddFuncDesc(i, &desc), S_OK);
    // The method's name comes first, then the parameters in order, as SetFuncAndParamNames
    // expects. The casts are there because the interface takes non-const strings.
    std::vector<LPOLESTR> names{const_cast<LPOLESTR>(method.name.c_str())};
    for (const Param& param : method.params) names.push_back(const_cast<LPOLESTR>(param.name.c_str()));
    // A property put's value has no name.
    UINT named = static_cast<UINT>(method.invoke == INVOKE_PROPERTYPUT ? 1 : names.size());
    ASSERT_EQ(type->SetFuncAndParamNames(i, names.data(), named), S_OK);
  }
}

// Writes the shape to a type library file, reads it back into the model that the comparison takes,
// and deletes the file. Types are added in a fixed order, which is the order in which differences
// come out. The checks in this function are EXPECT_, since ASSERT_ cannot be used in a function
// that returns a value.
FullLibrary Written(const Shape& shape) {
  TypeLibWriter writer(L"Compat");
  writer.Library()->SetGuid(shape.library);
  writer.Library()->SetVersion(1, shape.minor);

  auto colors = writer.AddType(L"Colors", TKIND_ENUM, nullptr);
  // Set outright, so that two calls of Written give the enum the same GUID and its identity is no
  // difference between them.
  colors->SetGuid(Guid(10));
  for (UINT i = 0; i < shape.colors.size(); ++i) {
    VARIANT value{};
    V_VT(&value) = VT_I4;
    V_I4(&value) = shape.colors[i].value;
    TypeLibWriter::AddConstant(colors.Get(), i, shape.colors[i].name.c_str(), value);
  }

  auto point = writer.AddType(L"Point", TKIND_RECORD);
  point->SetGuid(GUID{});
  // The first member of TYPEDESC is the union for pointers, arrays and references. A plain VARTYPE
  // needs none of it, hence the empty braces.
  TypeLibWriter::AddField(point.Get(), 0, L"x", TYPEDESC{{}, VT_I4});
  TypeLibWriter::AddField(point.Get(), 1, L"y", TYPEDESC{{}, shape.pointY});

  // Leaving the alias out altogether is how the removed type case is made.
  if (shape.withHandle) {
    auto handle = writer.AddType(L"Handle", TKIND_ALIAS);
    handle->SetGuid(GUID{});
    TYPEDESC aliased{{}, shape.handle};
    EXPECT_EQ(handle->SetTypeDescAlias(&aliased), S_OK);
  }

  auto limits = writer.AddType(L"Limits", TKIND_MODULE);
  limits->SetGuid(GUID{});
  VARIANT max{};
  V_VT(&max) = VT_I4;
  V_I4(&max) = shape.max;
  TypeLibWriter::AddConstant(limits.Get(), 0, L"Max", max);

  const GUID shapesGuid = shape.shapesGuid;
  auto shapes = writer.AddType(shape.shapesName.c_str(), TKIND_INTERFACE, &shapesGuid);
  // IDispatch has seven vtable methods and IUnknown three, so a change of base also moves Draw
  // from slot 3 to slot 7.
  Base(shapes.Get(), shape.shapesOnIDispatch ? IID_IDispatch : IID_IUnknown);
  AddMethods(shapes.Get(), shape.shapes, FUNC_PUREVIRTUAL);
  if (!shape.shapesDoc.empty()) shapes->SetDocString(const_cast<LPOLESTR>(shape.shapesDoc.c_str()));
  shapes->SetHelpContext(shape.shapesHelpContext);
  if (shape.shapesFlags) shapes->SetTypeFlags(shape.shapesFlags);
  if (shape.shapesCustom) {
    // SetCustData belongs to ICreateTypeInfo2, so the wider interface has to be asked for first.
    ComPtr<ICreateTypeInfo2> shapes2;
    EXPECT_EQ(shapes->QueryInterface(IID_ICreateTypeInfo2, shapes2.PutVoid()), S_OK);
    VARIANT value{};
    V_VT(&value) = VT_I4;
    V_I4(&value) = shape.shapesCustom;
    const GUID custom = Guid(50);
    // When that interface was not given, E_NOINTERFACE takes the place of the call's result: the
    // check fails and no null pointer is used.
    EXPECT_EQ(shapes2 ? shapes2->SetCustData(custom, &value) : E_NOINTERFACE, S_OK);
  }

  const GUID extraGuid = Guid(3), moreGuid = Guid(4), eventsGuid = Guid(5), classGuid = Guid(6);
  auto extra = writer.AddType(L"IExtra", TKIND_INTERFACE, &extraGuid);
  Base(extra.Get(), IID_IUnknown);
  AddMethods(extra.Get(), {{L"Ping"}}, FUNC_PUREVIRTUAL);
  // Present in each written library though no coclass lists it by default. The case that adds it
  // to the coclass thus changes the coclass alone and brings no new type along.
  auto more = writer.AddType(L"IMore", TKIND_INTERFACE, &moreGuid);
  Base(more.Get(), IID_IUnknown);

  auto events = writer.AddType(L"DShapeEvents", TKIND_DISPATCH, &eventsGuid);
  TypeLibWriter::ImplementIDispatch(events.Get());
  AddMethods(events.Get(), shape.events, FUNC_DISPATCH);
  // Variables are numbered apart from functions, so the index starts at 0 again although events
  // already has its functions.
  for (UINT i = 0; i < shape.eventProperties.size(); ++i) {
    const Property& property = shape.eventProperties[i];
    VARDESC desc{};
    desc.memid = property.id;
    desc.varkind = VAR_DISPATCH;
    desc.wVarFlags = property.flags;
    desc.elemdescVar.tdesc.vt = property.vt;
    EXPECT_EQ(events->AddVarDesc(i, &desc), S_OK);
    EXPECT_EQ(events->SetVarName(i, const_cast<LPOLESTR>(property.name.c_str())), S_OK);
  }

  auto coclass = writer.AddType(L"Shapes", TKIND_COCLASS, &classGuid);
  for (UINT i = 0; i < shape.impls.size(); ++i) {
    const std::wstring& name = shape.impls[i].name;
    // A name that matches none of the three means IShapes. The renaming case relies on names here
    // not following the type's own: the type is written as IShapes2, its entry still says IShapes,
    // and the coclass keeps the same interface.
    ICreateTypeInfo* implemented = name == L"IExtra"         ? extra.Get()
                                   : name == L"IMore"        ? more.Get()
                                   : name == L"DShapeEvents" ? events.Get()
                                                             : shapes.Get();
    // The entry must exist before its flags can be set, and both calls use the same index.
    TypeLibWriter::AddImplementedType(coclass.Get(), i, implemented);
    EXPECT_EQ(coclass->SetImplTypeFlags(i, shape.impls[i].flags), S_OK);
  }
  // Set even when 0, because a class without TYPEFLAG_FCANCREATE is just what the [noncreatable]
  // case needs.
  coclass->SetTypeFlags(shape.classFlags);

  // Added last, so the types before it keep their indexes and the new record is the single change.
  if (shape.withBrush) {
    auto brush = writer.AddType(L"Brush", TKIND_RECORD);
    TypeLibWriter::AddField(brush.Get(), 0, L"width", TYPEDESC{{}, VT_I4});
  }

  TypeLibPtr library = writer.SaveAndLoad();
  FullLibrary read;
  EXPECT_EQ(ReadFullLibrary(library.Get(), read), ERR_NONE);
  // Released before the file is deleted, since a loaded type library can keep its file open and
  // the deletion would then fail.
  library.Reset();
  DeleteFileW(writer.Path().c_str());
  return read;
}

// Gives one line for each difference, its class before its text, and an empty string for an empty
// list. It serves as the value compared when no difference is expected and as the message when a
// check fails.
std::string Lines(const std::vector<CompatDifference>& differences) {
  std::string lines;
  for (const CompatDifference& d : differences) lines += std::string(CompatClassName(d.kind)) + ": " + d.text + "\n";
  return lines;
}

}  // namespace

// The second check matters more: the two libraries are written to file separately, so anything
// that varies from one writing to the next would show up as a difference.
TEST(LibraryCompat, ALibraryAgainstItselfHasNoDifference) {
  const FullLibrary original = Written(Shape{});
  EXPECT_EQ(Lines(CompatibilityDifferences(original, original)), "");
  EXPECT_EQ(Lines(CompatibilityDifferences(original, Written(Shape{}))), "") << "written again, the same library";
}

// Each case alters a fresh default Shape, writes it and compares it with the one original. Three
// things are checked: the worst class among the differences, that a difference of this class holds
// the expected text, and whether that difference is marked byName. Other differences may come
// along, provided none is worse than the case says.
TEST(LibraryCompat, EachChangeIsClassedByWhomItBreaks) {
  using C = CompatClass;
  struct Case {
    const char* what;
    std::function<void(Shape&)> change;
    C worst;              // the most harmful class among the differences
    const char* line;     // a difference of that class holds this
    bool byName = false;  // that difference is compatible but listed apart
  } cases[] = {
      {"LIBID changed", [](Shape& s) { s.library = Guid(99); }, C::Breaking, "library Compat: its LIBID changed"},
      {"minor version raised", [](Shape& s) { s.minor = 1; }, C::Compatible,
       "its minor version was raised: 1.0 -> 1.1"},
      {"a type's GUID changed", [](Shape& s) { s.shapesGuid = Guid(98); }, C::Breaking,
       "IShapes: its GUID changed (a new identity: the interface IShapes)"},
      {"a type renamed, its GUID kept", [](Shape& s) { s.shapesName = L"IShapes2"; }, C::Cosmetic,
       "IShapes: renamed: IShapes -> IShapes2"},
      {"a type removed", [](Shape& s) { s.withHandle = false; }, C::Breaking, "Handle: the alias is removed"},
      {"a new type", [](Shape& s) { s.withBrush = true; }, C::Compatible, "Brush: a new record"},
      {"a method removed", [](Shape& s) { s.shapes.pop_back(); }, C::Breaking, "IShapes.Clear: removed"},
      {"methods moved", [](Shape& s) { std::swap(s.shapes[0], s.shapes[1]); }, C::Breaking,
       "IShapes.Draw: moved to another vtable offset"},
      {"a method inserted before", [](Shape& s) { s.shapes.insert(s.shapes.begin(), {L"First"}); }, C::Breaking,
       "IShapes.First: inserted before existing methods"},
      {"a method added after the last", [](Shape& s) { s.shapes.push_back({L"Last"}); }, C::Extends,
       "IShapes.Last: added after the last method"},
      {"a return type", [](Shape& s) { s.shapes[0].result = VT_I4; }, C::Breaking,
       "IShapes.Draw: its return type changed: HRESULT -> long"},
      {"a calling convention", [](Shape& s) { s.shapes[0].callConv = CC_CDECL; }, C::Breaking,
       "IShapes.Draw: its calling convention changed"},
      {"a parameter more", [](Shape& s) { s.shapes[0].params.push_back({L"mode"}); }, C::Breaking,
       "IShapes.Draw, parameter mode: a new parameter"},
      {"a parameter less", [](Shape& s) { s.shapes[0].params.clear(); }, C::Breaking,
       "IShapes.Draw, parameter size: removed"},
      {"a parameter's type", [](Shape& s) { s.shapes[0].params[0].vt = VT_I2; }, C::Breaking,
       "IShapes.Draw, parameter size: its type changed: long -> short"},
      {"a parameter's direction", [](Shape& s) { s.shapes[0].params[0].flags |= PARAMFLAG_FOUT; }, C::Breaking,
       "IShapes.Draw, parameter size: now out"},
      {"a parameter made [lcid]", [](Shape& s) { s.shapes[0].params[0].flags |= PARAMFLAG_FLCID; }, C::Breaking,
       "IShapes.Draw, parameter size: now lcid"},
      {"a base interface", [](Shape& s) { s.shapesOnIDispatch = true; }, C::Breaking,
       "IShapes: its base interface changed: IUnknown -> IDispatch"},
      {"a vtable method renamed", [](Shape& s) { s.shapes[1].name = L"Erase"; }, C::Cosmetic,
       "IShapes.Clear: renamed: Clear -> Erase"},
      {"a vtable parameter renamed", [](Shape& s) { s.shapes[0].params[0].name = L"width"; }, C::Cosmetic,
       "IShapes.Draw, parameter size: renamed: size -> width"},
      {"documentation", [](Shape& s) { s.shapesDoc = L"Draws shapes"; }, C::Cosmetic,
       "IShapes: documentation changed: \"\" -> \"Draws shapes\""},
      {"a help context", [](Shape& s) { s.shapesHelpContext = 7; }, C::Cosmetic,
       "IShapes: help context changed: 0 -> 7"},
      {"a hidden type", [](Shape& s) { s.shapesFlags = TYPEFLAG_FHIDDEN; }, C::Cosmetic, "IShapes: now hidden"},
      {"custom data", [](Shape& s) { s.shapesCustom = 7; }, C::Cosmetic,
       "IShapes: custom data {5A1E0032-0027-4C0A-9B31-001122334455} added: 7"},
      {"a dispatch id", [](Shape& s) { s.events[0].id = 2; }, C::Breaking,
       "DShapeEvents.Fire: its dispatch id changed: 0x00000001 -> 0x00000002"},
      {"a dispatch member removed", [](Shape& s) { s.events.erase(s.events.begin()); }, C::Breaking,
       "DShapeEvents.Fire: removed"},
      {"a dispatch member added",
       [](Shape& s) {
         // Id 3 is free: Fire has 1, Title 4 and Count 5. An addition to a dispinterface is
         // expected to be Compatible, while one after the last method of a vtable interface is
         // Extends.
         s.events.push_back({L"Stop", 3, INVOKE_FUNC, VT_EMPTY});
       },
       C::Compatible, "DShapeEvents.Stop: added"},
      {"an optional parameter at the end",
       [](Shape& s) {
         // PARAMFLAG_FOPT decides the class. The next case adds a parameter of the same name
         // without it and is expected to be Breaking.
         s.events[0].params.push_back({L"detail", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT});
       },
       C::Compatible, "DShapeEvents.Fire, parameter detail: a new optional parameter at the end"},
      {"a required parameter at the end", [](Shape& s) { s.events[0].params.push_back({L"detail"}); }, C::Breaking,
       "DShapeEvents.Fire, parameter detail: a new parameter"},
      {"a dispatch member renamed", [](Shape& s) { s.events[0].name = L"Shoot"; }, C::Compatible,
       "DShapeEvents.Fire: renamed (callers by name break): Fire -> Shoot", true},
      {"a dispatch parameter renamed", [](Shape& s) { s.events[0].params[0].name = L"reason"; }, C::Compatible,
       "DShapeEvents.Fire, parameter code: renamed (callers that pass it by name break): code -> reason", true},
      {"a property's type", [](Shape& s) { s.eventProperties[0].vt = VT_BSTR; }, C::Breaking,
       "DShapeEvents.Count: the property's type changed: long -> BSTR"},
      {"a property made readonly", [](Shape& s) { s.eventProperties[0].flags = VARFLAG_FREADONLY; }, C::Breaking,
       "DShapeEvents.Count: the property loses its put"},
      {"a property's put removed", [](Shape& s) { s.events.pop_back(); }, C::Breaking,
       "DShapeEvents.Title (propput): the property loses its put"},
      {"a property get's type", [](Shape& s) { s.events[1].result = VT_I4; }, C::Breaking,
       "DShapeEvents.Title (propget): the property's type changed: BSTR -> long"},
      {"a property's dispatch id", [](Shape& s) { s.eventProperties[0].id = 6; }, C::Breaking,
       "DShapeEvents.Count: its dispatch id changed"},
      {"a field's type", [](Shape& s) { s.pointY = VT_R8; }, C::Breaking, "Point.y: its type changed: long -> double"},
      {"an enum constant's value", [](Shape& s) { s.colors[1].value = 2; }, C::Breaking,
       "Colors.Green: its value changed: 1 -> 2"},
      {"an enum constant removed", [](Shape& s) { s.colors.pop_back(); }, C::Breaking, "Colors.Green: removed"},
      {"an enum constant added",
       [](Shape& s) {
         // Red and Green keep their values 0 and 1, so nothing that was there before changes.
         s.colors.push_back({L"Blue", 2});
       },
       C::Compatible, "Colors.Blue: added"},
      {"a module constant's value", [](Shape& s) { s.max = 11; }, C::Breaking,
       "Limits.Max: its value changed: 10 -> 11"},
      {"an alias's target", [](Shape& s) { s.handle = VT_I2; }, C::Breaking,
       "Handle: it aliases another type: long -> short"},
      {"an interface removed from a coclass", [](Shape& s) { s.impls.erase(s.impls.begin() + 1); }, C::Breaking,
       "Shapes.IExtra: an interface removed from the coclass"},
      {"a new interface on a coclass", [](Shape& s) { s.impls.push_back({L"IMore"}); }, C::Compatible,
       "Shapes.IMore: a new interface on the coclass"},
      {"a coclass's [default]",
       [](Shape& s) {
         // Both entries change, so that there is one [default] before and after. Clearing the
         // first alone would leave the coclass with none, which would not read IShapes -> IExtra.
         s.impls[0].flags = 0;
         s.impls[1].flags = IMPLTYPEFLAG_FDEFAULT;
       },
       C::Breaking, "Shapes: its [default] interface changed: IShapes -> IExtra"},
      {"a coclass's [default, source]", [](Shape& s) { s.impls[2].flags = IMPLTYPEFLAG_FSOURCE; }, C::Breaking,
       "Shapes: its [default, source] interface changed: DShapeEvents -> (none)"},
      {"a coclass made [noncreatable]", [](Shape& s) { s.classFlags = 0; }, C::Breaking, "Shapes: no longer creatable"},
  };
  const FullLibrary original = Written(Shape{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each pass, so that the changes of earlier cases do not pile up.
    Shape changed;
    c.change(changed);
    const std::vector<CompatDifference> differences = CompatibilityDifferences(original, Written(changed));
    const std::string lines = Lines(differences);
    ASSERT_FALSE(differences.empty());
    // Starts at the mildest class and drops to a lower value whenever a more harmful one turns up:
    // Compatible followed by Breaking ends at Breaking.
    C worst = C::Cosmetic;
    const CompatDifference* named = nullptr;
    for (const CompatDifference& d : differences) {
      if (d.kind < worst) worst = d.kind;  // the classes are declared from the most harmful
      // Class and text must fit the same difference; the right text under another class leaves
      // named null. The text is searched for as a part, so a case may leave out the values at its
      // end. The pointer leads into differences, which lives until the end of the pass.
      if (d.kind == c.worst && d.text.find(c.line) != std::string::npos) named = &d;
    }
    // Compared by name, so a failure prints words and not numbers. The std::string on one side
    // makes this a comparison of characters and not of pointers.
    EXPECT_EQ(CompatClassName(worst), std::string(CompatClassName(c.worst))) << lines;
    // Has to stop the test, since the next line reads through the pointer.
    ASSERT_TRUE(named) << lines;
    EXPECT_EQ(named->byName, c.byName) << lines;
  }
}

// Where a difference stands and what its values were, apart from its text.
TEST(LibraryCompat, ADifferenceNamesItsPlaceAndValues) {
  // Two changes in one library, an enum constant and a parameter, to show which fields each kind
  // of place fills.
  Shape changed;
  changed.shapes[0].params[0].vt = VT_I2;
  changed.colors[1].value = 5;
  const std::vector<CompatDifference> differences = CompatibilityDifferences(Written(Shape{}), Written(changed));
  ASSERT_EQ(differences.size(), 2u) << Lines(differences);
  const CompatDifference& constant = differences[0];  // the library's order: Colors before IShapes
  EXPECT_EQ(constant.type, "Colors");
  EXPECT_EQ(constant.field, "Green");
  // A constant is placed by type and field, so member stays empty; the parameter below is placed
  // by type, member and param.
  EXPECT_EQ(constant.member, "");
  EXPECT_EQ(constant.oldValue, "1");
  EXPECT_EQ(constant.newValue, "5");
  const CompatDifference& param = differences[1];
  EXPECT_EQ(param.type, "IShapes");
  EXPECT_EQ(param.member, "Draw");
  EXPECT_EQ(param.param, "size");
  // Types are given as they are displayed, VT_I4 as long and VT_I2 as short.
  EXPECT_EQ(param.oldValue, "long");
  EXPECT_EQ(param.newValue, "short");
  EXPECT_TRUE(param.hasOld && param.hasNew);
}
