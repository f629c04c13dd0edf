// The IDL writer on libraries made by hand: the texts of IDL, the order of declarations, the
// attributes, and the comments for what IDL can't say. That widl compiles the output back into
// the same library is the round trip's to show (tests/round_trip).
#include "present/idl_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "present/idl_plan.h"
#include "present/idl_text.h"

namespace {

// Steps run from the outermost inwards: {VT_PTR, VT_SAFEARRAY} on VT_BSTR is a pointer to a safe
// array of BSTR, "SAFEARRAY(BSTR)* x". Each step starts with empty bounds, so a VT_CARRAY passed
// here needs its bounds filled in afterwards.
FullType Plain(VARTYPE vt, std::vector<VARTYPE> steps = {}) {
  FullType type;
  type.vt = vt;
  for (VARTYPE step : steps) type.steps.push_back({step, {}});
  return type;
}

// The index is the type's position in the vector later given to Library(), so adding or moving a
// type there means changing the indexes here too. The name and kind are repeated by hand and have
// to agree with the type at that position; -1 stands for a reference that leads nowhere.
FullType Ref(int index, const char* name, TYPEKIND kind, std::vector<VARTYPE> steps = {}) {
  FullType type = Plain(VT_USERDEFINED, steps);
  type.ref.name = name;
  type.ref.kind = kind;
  type.ref.localIndex = index;
  return type;
}

// The array step goes in front of the element's own steps and so becomes the outermost:
// Array(Plain(VT_I4, {VT_PTR}), {{4, 0}}) is an array of four pointers, "long* x[4]". A pointer to
// an array can't be made this way; the tests for that shape add VT_CARRAY through Plain. Each
// bound is the element count, then the lower bound.
FullType Array(FullType element, std::vector<SAFEARRAYBOUND> bounds) {
  element.steps.insert(element.steps.begin(), FullTypeStep{VT_CARRAY, std::move(bounds)});
  return element;
}

// Flags given by the caller replace the default instead of adding to it, so an optional input
// parameter has to name PARAMFLAG_FIN again.
FullParam Param(const char* name, FullType type, USHORT flags = PARAMFLAG_FIN) {
  FullParam param;
  param.name = name;
  param.type = std::move(type);
  param.flags = flags;
  return param;
}

// Sets just the name, id, HRESULT result and parameters. The vtable offset, kind, flags and
// optional count keep FullFunc's defaults, and a test that depends on one of them sets it
// afterwards.
FullFunc Func(const char* name, MEMBERID id, std::vector<FullParam> params = {}) {
  FullFunc func;
  func.name = name;
  func.memberId = id;
  func.result = Plain(VT_HRESULT);
  func.params = std::move(params);
  return func;
}

// The tail becomes the last byte of the GUID, so 3 gives 11111111-2222-3333-4444-000000000003 and
// the expected texts can tell types apart by it. A tail of 0 leaves the GUID unset, which makes
// the writer omit uuid, as with the aliases Ping and Pong.
FullTypeInfo Type(const char* name, TYPEKIND kind, unsigned char guidTail = 0) {
  FullTypeInfo type;
  type.name = name;
  type.kind = kind;
  if (guidTail) type.guid = GUID{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0, 0, 0, 0, 0, guidTail}};
  return type;
}

// The methods go into view.funcs. The interface half of a dual interface is kept elsewhere, in
// dualInterface.funcs, so the test for it doesn't use this helper.
FullTypeInfo Interface(const char* name, unsigned char guidTail, std::vector<FullFunc> funcs) {
  FullTypeInfo type = Type(name, TKIND_INTERFACE, guidTail);
  type.view.funcs = std::move(funcs);
  return type;
}

// The order of the types is what Ref's indexes count. The GUID's tail 0xff keeps the library apart
// from its types, which use small tails.
FullLibrary Library(std::vector<FullTypeInfo> types) {
  FullLibrary library;
  library.name = "Made";
  library.guid = GUID{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0, 0, 0, 0, 0, 0xff}};
  library.majorVersion = 1;
  library.types = std::move(types);
  return library;
}

// The part has to occur as one unbroken run, so an expected text that spans CR LF and indentation
// also pins the layout and that nothing stands between its lines.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Where part starts in text, or npos; for checks of order.
size_t At(const std::string& text, const std::string& part) { return text.find(part); }

}  // namespace

TEST(IdlText, StringsEscapeWhatIdlMust) {
  // Both columns are C++ literals, so the backslashes of the expected IDL appear doubled. The last
  // case is split before its "e" because a C++ hex escape takes in every hex digit that follows:
  // \x9F and e would otherwise be read as one escape.
  struct Case {
    std::string text, literal;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\\b", "\"a\\\\b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"two\r\nlines\tand", "\"two\\r\\nlines\\tand\""},
      {std::string("\x01") + "x", "\"\\x01x\""},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "\"Gr\xC3\xB6\xC3\x9F"
       "e\""},  // UTF-8 as it is
  };
  for (const Case& c : cases) EXPECT_EQ(IdlString(c.text), c.literal) << c.text;
}

TEST(IdlText, KeywordsAreThoseIdlReserves) {
  for (const char* word : {"interface", "default", "module", "properties", "methods", "struct", "int"})
    EXPECT_TRUE(IsIdlKeyword(word)) << word;
  // The check is case-sensitive, as "Interface" passes where "interface" is reserved. Attribute
  // words such as version, uuid, in and source are free to be names, and so is the predefined type
  // name IDispatch.
  for (const char* word : {"version", "uuid", "in", "Interface", "source", "IDispatch"})
    EXPECT_FALSE(IsIdlKeyword(word)) << word;
}

TEST(IdlText, DeclarationsOfEveryShape) {
  // A null tag writes a user-defined type by its bare name; otherwise the tag goes before the
  // name, as C needs while the typedef isn't declared yet. VT_UNKNOWN is already a pointer, so a
  // single VT_PTR on it gives IUnknown**. An element count of 0 gives the empty brackets of a
  // conformant array.
  struct Case {
    const char* what;
    FullType type;
    const char* tag;
    std::string declaration;
  } cases[] = {
      {"plain", Plain(VT_I4), nullptr, "long x"},
      {"pointer to pointer", Plain(VT_I4, {VT_PTR, VT_PTR}), nullptr, "long** x"},
      {"pointer to a safe array", Plain(VT_BSTR, {VT_PTR, VT_SAFEARRAY}), nullptr, "SAFEARRAY(BSTR)* x"},
      {"interface pointers", Plain(VT_UNKNOWN, {VT_PTR}), nullptr, "IUnknown** x"},
      {"two dimensions", Array(Plain(VT_I2), {{2, 0}, {3, 0}}), nullptr, "short x[2][3]"},
      {"array of pointers", Array(Plain(VT_I4, {VT_PTR}), {{4, 0}}), nullptr, "long* x[4]"},
      {"conformant array", Array(Plain(VT_UI1), {{0, 0}}), nullptr, "unsigned char x[]"},
      {"by tag", Ref(0, "Node", TKIND_RECORD, {VT_PTR}), "struct", "struct Node* x"},
      {"by name", Ref(0, "Node", TKIND_RECORD), nullptr, "Node x"},
  };
  for (const Case& c : cases) {
    // The marker text shows that a declaration that succeeds leaves the caller's reason alone; an
    // empty string couldn't tell that from being cleared.
    std::string why = "untouched";
    EXPECT_EQ(IdlDeclaration(c.type, "x", c.tag, &why), c.declaration) << c.what;
    EXPECT_EQ(why, "untouched") << c.what;
  }
}

TEST(IdlText, ShapesIdlCantDeclareSayWhy) {
  // The cut flag marks a type whose steps were not followed to the end. The steps that are there
  // would make a valid "long* x", so the flag alone has to make the declaration fail.
  FullType cut = Plain(VT_I4, {VT_PTR});
  cut.cut = true;
  FullType unresolved = Ref(-1, "", TKIND_MAX);
  FullType arrayInPointer = Plain(VT_I4, {VT_PTR, VT_CARRAY});
  // Index 1 is the VT_CARRAY step, behind the pointer at index 0; Plain left its bounds empty.
  arrayInPointer.steps[1].bounds = {{3, 0}};
  struct Case {
    const char* what;
    FullType type;
    const char* reason;
  } cases[] = {
      {"too deep", cut, "nests deeper"},
      {"unresolved", unresolved, "could not resolve"},
      {"array inside a pointer", arrayInPointer, "fixed array inside a pointer"},
      {"lower bound", Array(Plain(VT_I4), {{3, 1}}), "starts at 1"},
      {"the lowest lower bound, whole", Array(Plain(VT_I4), {{3, LONG_MIN}}),
       "its fixed array starts at -2147483648, and IDL's arrays start at 0"},
      {"a variant type without a name", Plain(VT_CLSID), "has no name for"},
  };
  // Failure is an empty declaration together with a reason. Callers put that reason into the
  // comment that takes the member's place, so its wording is part of the output. LONG_MIN is among
  // the cases because its negation doesn't fit in a long, which breaks code that formats the sign
  // and the magnitude separately.
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(IdlDeclaration(c.type, "x", nullptr, &why), "") << c.what;
    EXPECT_TRUE(Has(why, c.reason)) << c.what << ": " << why;
  }
}

TEST(IdlWriter, TheLibraryBlockAndItsAttributes) {
  // The library needs no particular content here; a single empty enum is enough to have the block
  // written.
  FullLibrary library = Library({Type("Empty", TKIND_ENUM, 1)});
  library.minorVersion = 3;
  library.lcid = 0x409;
  library.doc.docString = "A \"made\" library";
  library.doc.helpFile = "made.hlp";
  library.doc.helpContext = 5;
  library.flags = LIBFLAG_FHIDDEN;
  // Two imports for the two outcomes: one with a file name becomes an importlib line, and one with
  // a name alone has nothing for importlib to name and becomes a comment.
  FullImport stdole;
  stdole.name = "stdole";
  stdole.fileName = "stdole2.tlb";
  FullImport unknown;
  unknown.name = "Elsewhere";
  library.imports = {stdole, unknown};
  std::string idl = LibraryIdl(library);
  EXPECT_TRUE(Has(idl,
                  "[uuid(11111111-2222-3333-4444-0000000000ff), version(1.3), lcid(0x00000409), "
                  "helpstring(\"A \\\"made\\\" library\"), helpcontext(0x00000005), helpfile(\"made.hlp\"), "
                  "hidden]\r\nlibrary Made\r\n{\r\n"))
      << idl;
  EXPECT_TRUE(Has(idl, "    importlib(\"stdole2.tlb\");\r\n"));
  EXPECT_TRUE(Has(idl, "// The library Elsewhere {") && Has(idl, "its importlib can't be written"));
  EXPECT_TRUE(Has(idl, "typedef long HRESULT;")) << "the automation types are named for the compiler";
  // Looks at the character before each LF. ASSERT ends the test at the first bare LF, so one wrong
  // line ending isn't reported again for each line after it.
  for (size_t at = 0; (at = idl.find('\n', at)) != std::string::npos; ++at)
    ASSERT_EQ(idl[at - 1], '\r') << "every line ends with CR LF";
}

TEST(IdlWriter, MembersWithEveryAttribute) {
  // The three functions cover the three forms of id in the output: small ids and negative ones in
  // decimal (2, -4), and large ones in hex (0x60020000).
  FullFunc count = Func("Count", 2, {Param("value", Plain(VT_I4, {VT_PTR}), PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)});
  count.invokeKind = INVOKE_PROPERTYGET;
  count.flags = FUNCFLAG_FHIDDEN | FUNCFLAG_FRESTRICTED;
  count.doc.docString = "How many";
  FullFunc varargs = Func("Any", 0x60020000, {Param("rest", Plain(VT_VARIANT, {VT_SAFEARRAY}))});
  // A count of -1 marks a variable argument list and is written as vararg; the safe array
  // parameter itself gets no attribute for it.
  varargs.optionalCount = -1;
  FullFunc defaults = Func("Defaults", -4);
  FullParam first = Param("a", Plain(VT_I4), PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  first.hasDefault = true;
  first.defaultValue.vt = VT_I4;
  first.defaultValue.integer = -1;
  FullParam second = Param("b", Plain(VT_BSTR), PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  second.hasDefault = true;
  second.defaultValue.vt = VT_BSTR;
  second.defaultValue.text = "none";
  // All three parameters have PARAMFLAG_FOPT, but the count set next is 2. The word optional is
  // given out from the last parameter backwards: c takes one, b the other, and a is left with its
  // defaultvalue alone. Writing it on a as well would make the compiled count 3.
  defaults.params = {first, second, Param("c", Plain(VT_VARIANT), PARAMFLAG_FIN | PARAMFLAG_FOPT)};
  defaults.optionalCount = 2;  // c, and one of those with a default: the compiler counts the word optional
  FullTypeInfo shapes = Interface("IShapes", 1, {count, varargs, defaults});
  // The flags are written in the writer's own fixed order, not in the order or value of the bits:
  // hidden comes before nonextensible and oleautomation.
  shapes.flags = TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FHIDDEN;
  std::string idl = LibraryIdl(Library({shapes}));
  EXPECT_TRUE(Has(idl, "[odl, uuid(11111111-2222-3333-4444-000000000001), hidden, nonextensible, oleautomation]"))
      << idl;
  EXPECT_TRUE(Has(idl,
                  "[id(2), propget, restricted, hidden, helpstring(\"How many\")] HRESULT Count([out, retval] "
                  "long* value);"));
  EXPECT_TRUE(Has(idl, "[id(0x60020000), vararg] HRESULT Any([in] SAFEARRAY(VARIANT) rest);"));
  EXPECT_TRUE(Has(idl,
                  "[id(-4)] HRESULT Defaults([in, defaultvalue(-1)] long a, [in, optional, defaultvalue(\"none\")] "
                  "BSTR b, [in, optional] VARIANT c);"))
      << idl;
}

TEST(IdlWriter, CoclassesDispinterfacesAndDualInterfaces) {
  // A dual interface is described twice, as a dispatch type and as the vtable interface in
  // dualInterface. Its base and methods are filled in on the interface side, from which the writer
  // gets "interface IDual : IDispatch".
  FullTypeInfo dual = Type("IDual", TKIND_DISPATCH, 1);
  dual.flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
  dual.hasDualInterface = true;
  FullImpl dispatch;
  dispatch.ref.name = "IDispatch";
  dispatch.ref.kind = TKIND_INTERFACE;
  dual.dualInterface.impls = {dispatch};
  dual.dualInterface.funcs = {Func("Go", 1)};
  FullTypeInfo events = Type("DEvents", TKIND_DISPATCH, 2);
  FullVar ready;
  ready.name = "Ready";
  ready.memberId = 3;
  ready.varKind = VAR_DISPATCH;
  ready.flags = VARFLAG_FREADONLY | VARFLAG_FBINDABLE;
  ready.doc.docString = "Whether it is";
  ready.type = Plain(VT_BOOL);
  // The properties of a dispinterface are in the type's own vars, while its methods are in
  // view.funcs.
  events.vars = {ready};
  FullFunc fired = Func("Fired", 1);
  fired.result = Plain(VT_VOID);
  events.view.funcs = {fired};
  FullTypeInfo thing = Type("Thing", TKIND_COCLASS, 3);
  FullImpl byDefault, source;
  // Ref is used here for its reference part alone, since an implemented interface has no pointer
  // or array steps.
  byDefault.ref = Ref(0, "IDual", TKIND_DISPATCH).ref;
  // Both references have the kind TKIND_DISPATCH, yet the coclass has to list IDual as interface
  // and DEvents as dispinterface; the dual flag on the reference is what differs between them.
  byDefault.ref.flags = TYPEFLAG_FDUAL;
  byDefault.flags = IMPLTYPEFLAG_FDEFAULT;
  source.ref = Ref(1, "DEvents", TKIND_DISPATCH).ref;
  source.flags = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
  thing.view.impls = {byDefault, source};
  thing.flags = TYPEFLAG_FCONTROL;  // not creatable
  std::string idl = LibraryIdl(Library({dual, events, thing}));
  // The attribute list ends at dual although TYPEFLAG_FOLEAUTOMATION is set as well. The closing
  // bracket in the expected text checks that oleautomation isn't added.
  EXPECT_TRUE(Has(idl, "[object, uuid(11111111-2222-3333-4444-000000000001), dual]\r\n    interface IDual : IDispatch"))
      << idl;
  // What widl takes on no property goes into a comment.
  EXPECT_TRUE(Has(idl,
                  "    properties:\r\n        [id(3), readonly] VARIANT_BOOL Ready;  // widl takes no [bindable, "
                  "helpstring(\"Whether it is\")] here\r\n    methods:\r\n        [id(1)] void Fired();"))
      << idl;
  EXPECT_TRUE(Has(idl, "[uuid(11111111-2222-3333-4444-000000000003), control, noncreatable]\r\n    coclass Thing"));
  EXPECT_TRUE(Has(idl, "        [default] interface IDual;\r\n        [default, source] dispinterface DEvents;"));
}

// A dispinterface whose functions are an interface's vtable, slot for slot, is that interface's.
TEST(IdlWriter, ADispinterfaceOfAnInterfaceSaysSo) {
  FullTypeInfo plain = Interface("IPlain", 1, {Func("Ping", 0x60000000)});
  // The offset just has to be nonzero and the same on both sides, since it is part of what is
  // compared between the interface and the dispinterface.
  plain.view.funcs[0].vtableOffset = 24;
  FullTypeInfo view = Type("DPlain", TKIND_DISPATCH, 2);
  // Copying the functions makes the name, id, signature and offset agree, and then funcKind alone
  // is changed. That difference mustn't prevent the match, as it is how a dispinterface describes
  // the same method.
  view.view.funcs = plain.view.funcs;
  view.view.funcs[0].funcKind = FUNC_DISPATCH;
  std::string idl = LibraryIdl(Library({plain, view}));
  EXPECT_TRUE(Has(idl, "dispinterface DPlain\r\n    {\r\n        interface IPlain;\r\n    };")) << idl;
  // An offset of 0 against the interface's 24 is enough to end the match, though name, id and
  // signature still agree. The writer then lists the methods itself.
  view.view.funcs[0].vtableOffset = 0;  // a dispinterface of its own
  idl = LibraryIdl(Library({plain, view}));
  // The closing brace is part of the text searched for, so the interface's own declaration
  // elsewhere in the IDL can't match it.
  EXPECT_FALSE(Has(idl, "interface IPlain;\r\n    };")) << idl;
  EXPECT_TRUE(Has(idl, "methods:"));
}

// Each type after those it needs whole; what is only pointed to early is declared forward.
TEST(IdlWriter, DeclarationsComeBeforeTheirUse) {
  // IA takes a pointer to IB and IB one to IA, so no order of the two avoids a forward
  // declaration.
  FullTypeInfo a =
      Interface("IA", 1, {Func("Take", 0x60010000, {Param("b", Ref(1, "IB", TKIND_INTERFACE, {VT_PTR}))})});
  FullTypeInfo b =
      Interface("IB", 2, {Func("Back", 0x60010000, {Param("a", Ref(0, "IA", TKIND_INTERFACE, {VT_PTR}))})});
  std::string idl = LibraryIdl(Library({a, b}));
  // The leading CR LF with no indentation finds the forward declaration at file level, outside the
  // library block. A text that is missing gives npos, the largest size_t, so the left side of each
  // such comparison also has to be present.
  EXPECT_LT(At(idl, "\r\ninterface IB;\r\n"), At(idl, "\r\nlibrary Made\r\n")) << idl;
  // Without a semicolon before the CR LF these texts match the full declarations and not the
  // forward one.
  EXPECT_LT(At(idl, "\r\nlibrary Made\r\n"), At(idl, "interface IA\r\n"));
  EXPECT_LT(At(idl, "interface IA\r\n"), At(idl, "interface IB\r\n")) << "the library's order is kept";

  // A structure that an earlier method holds by value is declared outside the block, first;
  // one only pointed to is named by its tag until declared.
  FullTypeInfo user = Interface(
      "IUser", 1,
      {Func("Use", 0x60010000,
            {Param("p", Ref(2, "Point", TKIND_RECORD)), Param("n", Ref(3, "Node", TKIND_RECORD, {VT_PTR}))})});
  FullTypeInfo point = Type("Point", TKIND_RECORD, 2);
  FullVar x;
  x.name = "x";
  x.memberId = 0x40000000;
  x.type = Plain(VT_I4);
  point.vars = {x};
  FullTypeInfo node = Type("Node", TKIND_RECORD, 3);
  FullVar next;
  next.name = "next";
  next.memberId = 0x40000000;
  // The structure points to itself. Its typedef name doesn't exist until the declaration ends, so
  // the member has to be written with the tag, "struct Node* next".
  next.type = Ref(3, "Node", TKIND_RECORD, {VT_PTR});
  node.vars = {next};
  // The order gives the indexes used above: IUser 0, IBetween 1, Point 2 and Node 3. IBetween uses
  // neither structure and shows that the remaining types stay inside the block.
  idl = LibraryIdl(Library({user, Interface("IBetween", 4, {}), point, node}));
  EXPECT_LT(At(idl, "typedef [uuid(11111111-2222-3333-4444-000000000002)] struct Point"),
            At(idl, "\r\nlibrary Made\r\n"))
      << idl;
  EXPECT_LT(At(idl, "\r\nlibrary Made\r\n"), At(idl, "interface IBetween"));
  EXPECT_TRUE(Has(idl, "HRESULT Use([in] Point p, [in] struct Node* n);"));
  EXPECT_TRUE(Has(idl, "        struct Node* next;"));
  EXPECT_LT(At(idl, "\r\nlibrary Made\r\n"), At(idl, "struct Node\r\n"));
}

TEST(IdlWriter, WhatIdlCantSayIsAComment) {
  FullType arrayInPointer = Plain(VT_I4, {VT_PTR, VT_CARRAY});
  arrayInPointer.steps[1].bounds = {{3, 0}};
  // The method that can't be declared stands between two that can, which shows that leaving it out
  // doesn't cost the interface its other methods.
  FullTypeInfo odd = Interface("IOdd", 1,
                               {Func("Fine", 0x60000000), Func("Odd", 0x60000001, {Param("p", arrayInPointer)}),
                                Func("AlsoFine", 0x60000002, {Param("default", Plain(VT_I4))})});
  // The index 1 is this alias's own position in the library below, the shortest possible cycle.
  // Ping and Pong, at 5 and 6, make a cycle of two.
  FullTypeInfo itself = Type("Itself", TKIND_ALIAS, 2);
  itself.aliased = Ref(1, "Itself", TKIND_ALIAS);
  // The same name as the first type but another GUID: the clash is one of names, so a different
  // GUID doesn't help, and the whole second declaration is written as comment lines.
  FullTypeInfo twice = Type("IOdd", TKIND_INTERFACE, 3);
  FullTypeInfo broken = Type("Broken", TKIND_RECORD, 4);
  broken.problems = {"GetVarDesc of variable 0 failed (0x80004005)"};
  odd.view.funcs[0].flags = FUNCFLAG_FUSESGETLASTERROR | FUNCFLAG_FHIDDEN;
  odd.view.funcs[1].vtableOffset = 16;  // the fifth slot of a 32-bit vtable
  FullTypeInfo old = Type("DOld", TKIND_DISPATCH, 5);
  old.majorVersion = 2;
  old.flags = TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FHIDDEN;
  FullTypeInfo ping = Type("Ping", TKIND_ALIAS), pong = Type("Pong", TKIND_ALIAS);
  ping.aliased = Ref(6, "Pong", TKIND_ALIAS);
  pong.aliased = Ref(5, "Ping", TKIND_ALIAS);
  // The positions matter to the aliases' references: itself is 1, ping 5 and pong 6.
  std::string idl = LibraryIdl(Library({odd, itself, twice, broken, old, ping, pong}));
  // What widl takes nowhere, or not on a dispinterface, goes into comments.
  EXPECT_TRUE(Has(idl, "[id(0x60000000), hidden] HRESULT Fine();  // widl takes no [usesgetlasterror] here")) << idl;
  EXPECT_TRUE(Has(idl,
                  "    // widl takes no [version(2.0), nonextensible] here\r\n"
                  "    [uuid(11111111-2222-3333-4444-000000000005), hidden]\r\n    dispinterface DOld"));
  EXPECT_TRUE(Has(idl,
                  "// Odd is left out: its parameter p can't be declared (its type has a fixed array inside a "
                  "pointer or a safe array, which IDL can't declare); so is its vtable slot 4 (offset 16), and each "
                  "function after it comes a slot earlier."))
      << idl;
  // The parameter keeps its name even though it is a keyword; renaming it would change the
  // library, so the writer notes it behind the line.
  EXPECT_TRUE(Has(idl, "HRESULT AlsoFine([in] long default);  // \"default\" is an IDL keyword"));
  EXPECT_TRUE(Has(idl,
                  "// The alias Itself needs itself declared first, which IDL can't express:\r\n"
                  "    // typedef [public, uuid(11111111-2222-3333-4444-000000000002)] Itself Itself;"));
  // Each alias of a cycle needs itself, through the other.
  for (const char* alias : {"Ping", "Pong"})
    EXPECT_TRUE(Has(idl, std::string("// The alias ") + alias + " needs itself declared first")) << idl;
  // Counts each place where the text occurs, restarting one character after the last match.
  auto count = [&](const std::string& part) {
    size_t found = 0;
    for (size_t at = idl.find(part); at != std::string::npos; at = idl.find(part, at + 1)) ++found;
    return found;
  };
  // The commented form contains the bare one, so the counts are equal when no live typedef is
  // left. One of each would give 2 against 1.
  EXPECT_EQ(count("typedef [public] Pong Ping;"), count("// typedef [public] Pong Ping;")) << idl;
  EXPECT_TRUE(Has(idl, "// A second type named IOdd follows; IDL can't declare a name twice:\r\n    // [odl, uuid("));
  EXPECT_TRUE(Has(idl, "// Not read in Broken: GetVarDesc of variable 0 failed (0x80004005)."));
}

// Types whose names couldn't be read are no one type: another library's doesn't stand for this
// library's, nor its references go there.
TEST(IdlPlan, TypesWithoutANameShareItWithNone) {
  FullTypeInfo unnamed = Type("", TKIND_RECORD, 1);
  FullType foreign = Plain(VT_USERDEFINED, {VT_PTR});
  // Points to the first entry of library.externals. The reference's name stays empty, like that of
  // the type it points to.
  foreign.ref.externalIndex = 0;
  FullLibrary library = Library({unnamed, Interface("IUse", 2, {Func("Use", 1, {Param("p", foreign)})})});
  library.externals = {Type("", TKIND_RECORD, 3)};
  const IdlPlan plan = PlanIdl(library);
  // The plan numbers the library's own types first and the externals after them: two types and one
  // external make three nodes, and the external is node 2.
  ASSERT_EQ(plan.nodes.size(), 3u);
  // Type 0 has the same kind and the same empty name as the external. Matching on those would give
  // 0 here and send IUse's parameter to the wrong structure; -1 says that no type of the library
  // stands for it.
  EXPECT_EQ(plan.shadow[2], -1);
  EXPECT_TRUE(plan.outside[2]);
  EXPECT_FALSE(plan.outside[0]);
}

// Custom data where widl writes it, as it takes it, and in comments where it doesn't.
TEST(IdlWriter, CustomDataInEveryPlace) {
  // The integer and the text are both filled in, and vt says which of them counts. A real number
  // has a field of its own, so the VT_R8 item sets it separately.
  auto item = [](unsigned char tail, VARTYPE vt, int64_t integer, const char* text = "") {
    FullCustom custom;
    custom.guid = GUID{0xaaaaaaaa, 0xbbbb, 0xcccc, {0xdd, 0xdd, 0, 0, 0, 0, 0, tail}};
    custom.value.vt = vt;
    custom.value.integer = integer;
    custom.value.text = text;
    return custom;
  };
  FullCustom real = item(9, VT_R8, 0);
  real.value.real = 2.5;
  FullCustom stamp = item(0, VT_UI4, 12345);
  // This GUID is what makes the writer treat the item as a compiler's stamp. It has to go into a
  // comment, because as an attribute it would be written a second time when the IDL is compiled.
  stamp.guid = GUID{0xde77ba63, 0x517c, 0x11d1, {0xa2, 0xda, 0x00, 0x00, 0xf8, 0x77, 0x3c, 0xe9}};

  FullFunc method = Func("Method", 0x60000000, {Param("value", Plain(VT_I4))});
  method.custom = {item(1, VT_I4, -1)};
  // One parameter carries an item widl accepts and one it doesn't. The first stays inside the
  // brackets, and the second moves behind the line, with the parameter's name to say where it
  // belongs.
  method.params[0].custom = {item(2, VT_BSTR, 0, "on a \"parameter\""), real};
  FullTypeInfo face = Interface("IFace", 1, {method});
  // A 16-bit -2 is expected as 0xfffffffe: the value is extended to 32 bits with its sign before
  // it is written in hex. Taken as 0xfffe it would compile back as 65534.
  face.view.custom = {item(3, VT_I2, -2)};
  FullTypeInfo colours = Type("Colours", TKIND_ENUM, 2);
  FullVar red;
  red.name = "Red";
  red.memberId = 0x40000000;
  red.varKind = VAR_CONST;
  red.value.vt = VT_I4;
  red.custom = {item(4, VT_UI1, 200)};
  colours.vars = {red};
  FullTypeInfo thing = Type("Thing", TKIND_COCLASS, 3);
  // With this flag the coclass has no noncreatable attribute, so uuid is the one thing left in its
  // brackets once the custom data has moved to the comment.
  thing.flags = TYPEFLAG_FCANCREATE;
  thing.view.custom = {item(5, VT_I4, 5)};
  FullImpl impl;
  impl.ref = Ref(0, "IFace", TKIND_INTERFACE).ref;
  impl.custom = {item(6, VT_I4, 6)};
  thing.view.impls = {impl};
  FullLibrary library = Library({face, colours, thing});
  library.custom = {item(7, VT_BSTR, 0, "on the library"), stamp};
  const std::string idl = LibraryIdl(library);
  EXPECT_TRUE(Has(idl, "custom(aaaaaaaa-bbbb-cccc-dddd-000000000007, \"on the library\")]\r\nlibrary Made")) << idl;
  EXPECT_TRUE(Has(idl, "// The compiler's stamps, which the compiler of this IDL writes anew: "
                       "[custom(de77ba63-517c-11d1-a2da-0000f8773ce9, 12345)]"));
  // widl takes no minus sign in custom data, and writes every number as a long.
  EXPECT_TRUE(Has(idl, "[odl, uuid(11111111-2222-3333-4444-000000000001), "
                       "custom(aaaaaaaa-bbbb-cccc-dddd-000000000003, 0xfffffffe)]"));
  EXPECT_TRUE(Has(idl,
                  "[id(0x60000000), custom(aaaaaaaa-bbbb-cccc-dddd-000000000001, 0xffffffff)] HRESULT "
                  "Method([in, custom(aaaaaaaa-bbbb-cccc-dddd-000000000002, \"on a \\\"parameter\\\"\")] long value);  "
                  "// widl takes no [value [custom(aaaaaaaa-bbbb-cccc-dddd-000000000009, 2.5)]] here"))
      << idl;
  EXPECT_TRUE(Has(idl, "[custom(aaaaaaaa-bbbb-cccc-dddd-000000000004, 200)] Red = 0"));
  // widl refuses custom data on a coclass, and drops it on its interfaces.
  EXPECT_TRUE(Has(idl, "// widl takes no [custom(aaaaaaaa-bbbb-cccc-dddd-000000000005, 5)] here\r\n"
                       "    [uuid(11111111-2222-3333-4444-000000000003)]\r\n    coclass Thing"));
  EXPECT_TRUE(Has(idl, "[custom(aaaaaaaa-bbbb-cccc-dddd-000000000006, 6)] interface IFace;"));
}

// A base that isn't an interface (a widl-built library's can resolve to a structure) is stood
// for by the interface its vtable offsets say, with a comment; the interface keeps its methods.
TEST(IdlWriter, ABaseThatIsNoInterface) {
  for (bool dispatch : {false, true}) {
    SCOPED_TRACE(dispatch ? "after IDispatch's slots" : "after IUnknown's slots");
    FullFunc method = Func("Method", 0x60000000);
    // IUnknown has 3 methods and IDispatch 7, its own 4 after those 3. With 4-byte slots, a first
    // method at offset 12 follows IUnknown and one at 28 follows IDispatch.
    method.vtableOffset = static_cast<SHORT>((dispatch ? 7 : 3) * 4);
    FullTypeInfo face = Interface("IOnAStructure", 1, {method});
    FullImpl base;
    base.ref = Ref(1, "GUID", TKIND_RECORD).ref;
    face.view.impls = {base};
    FullTypeInfo guid = Type("GUID", TKIND_RECORD, 2);
    FullLibrary library = Library({face, guid});
    // The system kind gives the slot size of 4 bytes that the offsets above assume; with 8-byte
    // slots they would point to other slots.
    library.sysKind = SYS_WIN32;
    const std::string idl = LibraryIdl(library);
    const std::string stand = dispatch ? "IDispatch" : "IUnknown";
    EXPECT_TRUE(Has(idl, "// The original names the structure GUID as the base of the next interface, which IDL "
                         "can't declare: " + stand + " stands for it.")) << idl;
    EXPECT_TRUE(Has(idl, "interface IOnAStructure : " + stand + "\r\n"));
    // The structure may be named in the comment, but not after a colon, where it would be the
    // base.
    EXPECT_FALSE(Has(idl, ": GUID"));
    EXPECT_TRUE(Has(idl, "HRESULT Method();"));
  }
}
