// The round trip's comparison catches what would make the library another one, and lets pass,
// by name, only what widl can't keep.
#include "support/library_comparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/fixtures.h"
#include "typelib/full_reader.h"

namespace {

// Each call reads the fixture afresh, so what one case changes in its library never reaches the
// next case.
FullLibrary Read(const wchar_t* file) {
  FullLibrary library;
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so can't stand in a
  // function that returns a library. After a failed read the caller still goes on, with whatever
  // the reader left in the library.
  EXPECT_EQ(ReadFullLibraryFile(FixturePath(file).c_str(), library), ERR_NONE);
  return library;
}

// An item of custom data under a made-up GUID.
FullCustomData Custom(VARTYPE vt, int64_t integer) {
  // Only Data1 of the GUID is set here, so items made by two calls carry the same Data1 and a case
  // can vary the type or number alone. The returned list replaces the whole custom data of the
  // type it's assigned to.
  FullCustom item;
  item.guid.Data1 = 1;
  item.value.vt = vt;
  item.value.integer = integer;
  return {item};
}

// Gives the first type of that name as a reference into library.types, so a case can change it in
// place. Adding or erasing types may leave the reference dangling; use it before the list changes.
FullTypeInfo& Named(FullLibrary& library, const std::string& name) {
  for (FullTypeInfo& type : library.types)
    if (type.name == name) return type;
  // ADD_FAILURE marks the test as failed but doesn't stop it, so a reference still has to be
  // returned. The first type serves for that, which needs a library with at least one type.
  ADD_FAILURE() << "no type " << name;
  return library.types.front();
}

// One difference to a line. The tests use the text both to search for an expected fragment and as
// the message of a failed check.
std::string Joined(const LibraryComparison& comparison) {
  std::string text;
  for (const std::string& difference : comparison.differences) text += difference + "\n";
  return text;
}

}  // namespace

TEST(LibraryComparison, ALibraryIsItself) {
  for (const wchar_t* file : {L"functions.dll", L"variables.dll", L"typetexts.dll", L"custom.dll", L"defaults.dll"}) {
    FullLibrary library = Read(file);
    // The same object stands on both sides, so whatever is reported comes from the comparison
    // itself and not from the reading.
    LibraryComparison comparison = CompareLibraries(library, library);
    EXPECT_TRUE(comparison.differences.empty()) << Joined(comparison);
    // An allowance must come from something that differs. A library that merely contains what widl
    // can't keep has none when compared with itself.
    EXPECT_TRUE(comparison.allowances.empty());
  }
}

TEST(LibraryComparison, EachChangeIsADifference) {
  // The cases also pin how types are paired: with its GUID kept, a renamed IFoo is reported as a
  // changed name, while an IFoo whose GUID differs in one bit is reported as missing.
  struct Case {
    const char* what;
    const wchar_t* file;
    std::function<void(FullLibrary&)> change;
    // A fragment that must occur somewhere in the joined differences, not a whole message. For the
    // parameter's flags it holds both values: 0x1, PARAMFLAG_FIN, became 0x2, PARAMFLAG_FOUT.
    const char* said;
  } cases[] = {
      {"syskind", L"functions.dll", [](FullLibrary& l) { l.sysKind = SYS_WIN16; }, "library Functions: syskind"},
      {"library's documentation", L"functions.dll", [](FullLibrary& l) { l.doc.docString = "other"; }, "documentation"},
      {"a type's name", L"functions.dll", [](FullLibrary& l) { Named(l, "IFoo").name = "IBar"; },
       "name \"IFoo\" became \"IBar\""},
      {"a type's GUID", L"functions.dll", [](FullLibrary& l) { Named(l, "IFoo").guid.Data1 ^= 1; },
       "interface IFoo: is missing"},
      {"a type's flags", L"functions.dll", [](FullLibrary& l) { Named(l, "IFoo").flags |= TYPEFLAG_FHIDDEN; },
       "IFoo: flags"},
      {"a member id", L"functions.dll", [](FullLibrary& l) { Named(l, "IMethods").view.funcs[0].memberId = 7; },
       "function Pair (0): member id"},
      {"an invoke kind", L"functions.dll",
       [](FullLibrary& l) { Named(l, "IMethods").view.funcs[1].invokeKind = INVOKE_PROPERTYGET; }, "invoke kind"},
      {"a parameter's flags", L"functions.dll",
       [](FullLibrary& l) { Named(l, "IMethods").view.funcs[0].params[1].flags = PARAMFLAG_FOUT; },
       "parameter 1 (b): flags 0x1 became 0x2"},
      {"a parameter's type", L"functions.dll",
       [](FullLibrary& l) { Named(l, "IMethods").view.funcs[0].params[0].type.vt = VT_I2; },
       "parameter 0 (a): type vt 3"},
      {"a default value", L"functions.dll",
       [](FullLibrary& l) { Named(l, "IMethods").view.funcs[7].params[1].defaultValue.integer = 4; }, "default value"},
      {"an implemented type's flags", L"functions.dll",
       [](FullLibrary& l) { Named(l, "Mixed").view.impls[1].flags = IMPLTYPEFLAG_FSOURCE; }, "implemented type DMixed"},
      {"a reference to another type", L"functions.dll",
       [](FullLibrary& l) { Named(l, "IMethods").view.funcs[2].params[0].type.ref.name = "IOther"; },
       "refers to 'IFoo'"},
      {"a function left out", L"functions.dll", [](FullLibrary& l) { Named(l, "IMethods").view.funcs.pop_back(); },
       "number of functions"},
      {"a dual interface's vtable", L"functions.dll",
       [](FullLibrary& l) { Named(l, "IDual").dualInterface.funcs[0].name = "Went"; }, "IDual (vtable), function"},
      {"a constant's value", L"variables.dll", [](FullLibrary& l) { Named(l, "Colours").vars[2].value.integer = 1; },
       "variable Large, value"},
      {"a field's offset", L"variables.dll", [](FullLibrary& l) { Named(l, "Fields").vars[1].offset += 4; }, "offset"},
      {"an array's bound", L"typetexts.dll",
       [](FullLibrary& l) { Named(l, "Shapes").vars[6].type.steps[0].bounds[0].cElements = 11; }, "tenLongs: type"},
      {"custom data of a function", L"custom.dll",
       [](FullLibrary& l) { Named(l, "ICustom").view.funcs[0].custom[0].value.integer = 2; },
       "function Method (0), custom data {3F0E8B20-5A61-4C1E-9D2B-7E4A10C0E0F4}"},
      {"custom data of a parameter lost", L"custom.dll",
       [](FullLibrary& l) { Named(l, "ICustom").view.funcs[0].params[0].custom.clear(); },
       "parameter 0 (first): custom data: 1 items became 0"},
      {"custom data of a field", L"custom.dll",
       [](FullLibrary& l) { Named(l, "Point").vars[0].custom[0].value.vt = VT_BSTR; }, "variable x, custom data"},
      {"custom data of a dual interface's vtable interface", L"custom.dll",
       [](FullLibrary& l) { Named(l, "IDualCustom").dualInterface.custom.clear(); },
       "IDualCustom (vtable): custom data: 1 items became 0"},
      {"custom data of the library", L"custom.dll", [](FullLibrary& l) { l.custom[0].value.text = "other"; },
       "library Custom, custom data"},
      {"a type added", L"variables.dll",
       [](FullLibrary& l) { l.types.push_back(l.types[0]), l.types.back().guid.Data1++; }, "was added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FullLibrary original = Read(c.file);
    // The test relies on this copy sharing nothing with the original; otherwise the change would
    // show on both sides and no difference would be found.
    FullLibrary copy = original;
    c.change(copy);
    LibraryComparison comparison = CompareLibraries(original, copy);
    // Stops the whole test at the first change that goes unnoticed, so the cases after it don't
    // run. A wrong text below lets the loop go on.
    ASSERT_FALSE(comparison.differences.empty());
    // One change may give several differences; it's enough that one of them has the expected
    // words.
    EXPECT_NE(Joined(comparison).find(c.said), std::string::npos) << Joined(comparison);
  }
}

// Where the original declares each type before its use, the order is the original's.
TEST(LibraryComparison, TheOrderWhereItIsADeclarationOrder) {
  FullLibrary original = Read(L"variables.dll");
  FullLibrary swapped = original;
  std::swap(swapped.types[1], swapped.types[2]);  // two enums and structures that need nothing of each other
  // References hold the index of a type in the list, so they must follow the swap. XOR with 3
  // exchanges the two indexes: 1 ^ 3 is 2 and 2 ^ 3 is 1. Left as they were, they would point at
  // the other type of the pair.
  for (FullTypeInfo& type : swapped.types)
    for (FullVar& var : type.vars)
      if (var.type.ref.localIndex == 1 || var.type.ref.localIndex == 2) var.type.ref.localIndex ^= 3;
  LibraryComparison comparison = CompareLibraries(original, swapped);
  EXPECT_NE(Joined(comparison).find("order:"), std::string::npos) << Joined(comparison);
}

// What widl can't keep is let pass by name, and only that.
TEST(LibraryComparison, WhatWidlCantKeepIsNamed) {
  using Change = std::function<void(FullLibrary&)>;
  struct Case {
    const char* what;
    const wchar_t* file;
    Change original;  // what the original has
    // Applied on top of the first change, so it states only what differs from the original. For
    // predeclid the first sets the flag on both sides and this one clears it in the copy.
    Change copy;      // and widl makes of it
    const char* allowance;
  } cases[] = {
      {"library help context", L"functions.dll", [](FullLibrary& l) { l.doc.helpContext = 100; },
       [](FullLibrary& l) { l.doc.helpContext = 0; }, kAllowLibraryHelpContext},
      {"entry point by name", L"variables.dll",
       [](FullLibrary& l) { Named(l, "OnlyFunctions").view.funcs[0].entryName = "Compute"; },
       [](FullLibrary& l) { Named(l, "OnlyFunctions").view.funcs[0].entryName = "#"; }, kAllowEntryNames},
      {"text outside ASCII", L"functions.dll",
       [](FullLibrary& l) {
         // C3 B6 is one letter, U+00F6, in UTF-8. The literal is split because a hex escape takes
         // every hex digit that follows, so an "e" right after \xB6 would become part of it.
         Named(l, "IFoo").doc.docString =
             "Gr\xC3\xB6"
             "e";
       },
       [](FullLibrary& l) {
         // The same two bytes, each taken for a character of its own and encoded again: C3 becomes
         // C3 83 and B6 becomes C2 B6.
         Named(l, "IFoo").doc.docString =
             "Gr\xC3\x83\xC2\xB6"
             "e";
       },
       kAllowTextsOutsideAscii},
      {"a field's documentation", L"variables.dll",
       [](FullLibrary& l) { Named(l, "Fields").vars[0].doc.docString = "The plain one"; },
       [](FullLibrary& l) { Named(l, "Fields").vars[0].doc.docString.clear(); }, kAllowUntakenAttributes},
      {"a calling convention", L"variables.dll",
       [](FullLibrary& l) { Named(l, "OnlyFunctions").view.funcs[0].callConv = CC_CDECL; },
       [](FullLibrary& l) { Named(l, "OnlyFunctions").view.funcs[0].callConv = CC_STDCALL; }, kAllowCallingConventions},
      {"a number of custom data kept as a long", L"custom.dll",
       [](FullLibrary& l) { Named(l, "Shade").view.custom = Custom(VT_I2, -2); },
       [](FullLibrary& l) { Named(l, "Shade").view.custom = Custom(VT_I4, -2); }, kAllowCustomNumbers},
      {"custom data of a coclass", L"functions.dll",
       [](FullLibrary& l) { Named(l, "Mixed").view.custom = Custom(VT_I4, 5); },
       [](FullLibrary& l) { Named(l, "Mixed").view.custom.clear(); }, kAllowUntakenCustomData},
      {"the compiler's stamps", L"custom.dll", [](FullLibrary&) {},
       [](FullLibrary& l) {
         // rfind from position 0 matches only at the start of the text. The case needs at least
         // one such item in the fixture: without it both sides stay equal and the allowance is
         // never named.
         for (FullCustom& item : l.custom)
           if (item.value.text.rfind("Created by", 0) == 0) item.value.text += " (again)";
       },
       kAllowCompilerStamps},
      {"a type's predeclid", L"functions.dll", [](FullLibrary& l) { Named(l, "IFoo").flags |= TYPEFLAG_FPREDECLID; },
       [](FullLibrary& l) { Named(l, "IFoo").flags &= ~TYPEFLAG_FPREDECLID; }, kAllowUntakenAttributes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FullLibrary original = Read(c.file);
    c.original(original);
    // Taken after the first change and before the second, so both sides start from the altered
    // original.
    FullLibrary copy = original;
    c.copy(copy);
    LibraryComparison comparison = CompareLibraries(original, copy);
    EXPECT_TRUE(comparison.differences.empty()) << Joined(comparison);
    // The expected allowance must be among those named; further ones don't fail the case.
    EXPECT_EQ(comparison.allowances.count(c.allowance), 1u);
  }
  // What widl did write, but otherwise, is a difference.
  FullLibrary original = Read(L"functions.dll"), copy = original;
  // The case above lets a help context of 100 become 0. Here the copy has a value of its own, 101,
  // which no allowance may cover.
  original.doc.helpContext = 100;
  copy.doc.helpContext = 101;
  EXPECT_FALSE(CompareLibraries(original, copy).differences.empty());
  // The second library is copied from the first before either text is set. A text lost altogether
  // is allowed above; a different text in its place isn't.
  FullLibrary fields = Read(L"variables.dll"), changed = fields;
  Named(fields, "Fields").vars[0].doc.docString = "The plain one";
  Named(changed, "Fields").vars[0].doc.docString = "Another";
  EXPECT_FALSE(CompareLibraries(fields, changed).differences.empty());
}

// A type named like one of an imported library: widl takes the imported one.
TEST(LibraryComparison, ATypeNamedLikeAnImportedOne) {
  // The copy is taken before the name is added below, so only the original's import lists IThing.
  FullLibrary original = Read(L"variables.dll"), copy = original;
  ASSERT_FALSE(original.imports.empty());
  // Stays valid down to the erase, since only the import's names grow in between and the
  // original's types don't move.
  FullTypeInfo& thing = Named(original, "IThing");
  original.imports[0].typeNames.push_back("IThing");
  // The distance from the start of the original's types is the index of IThing, and it fits the
  // copy too, as both lists are still the same.
  copy.types.erase(copy.types.begin() + (&thing - original.types.data()));
  // Variables that used the erased type now refer to the first import: -1 in place of a local
  // index, and 0 for imports[0]. The comma keeps both assignments under the one condition.
  for (FullTypeInfo& type : copy.types)
    for (FullVar& var : type.vars)
      if (var.type.ref.name == "IThing") var.type.ref.localIndex = -1, var.type.ref.importIndex = 0;
  LibraryComparison comparison = CompareLibraries(original, copy);
  EXPECT_EQ(comparison.allowances.count(kAllowImportedNames), 1u);
  // Only differences that mention IThing fail here, whether for the type itself or for a reference
  // to it.
  for (const std::string& difference : comparison.differences)
    EXPECT_EQ(difference.find("IThing"), std::string::npos) << difference;
}
