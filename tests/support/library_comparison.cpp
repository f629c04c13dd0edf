/*
 * Compares an original type library with the copy that widl compiled from its IDL, both already
 * read into plain records, and sorts what it finds into differences and allowances, the latter
 * being known limits of widl or IDL. One Comparer checks the library's own attributes, pairs the
 * types up, then descends through views, functions, parameters and variables. Type sets the
 * per-type members that the deeper comparisons read, so it must do so before calling them.
 * TypesOutOfDeclarationOrder picks the types that the order check leaves alone.
 */
#include "support/library_comparison.h"

#include <windows.h>

#include <cstdio>

#include "common/utf8.h"
#include "present/idl_order.h"
#include "present/idl_text.h"

// These texts go into the result's allowances in place of a difference. Some are recorded after a
// look at both sides, such as the calling conventions; others from the original alone, such as
// unresolved references, because what the original holds already rules out a counterpart in the
// copy.
const char* const kAllowLibraryHelpContext = "the library's help context (widl doesn't write it)";
const char* const kAllowModuleConstants = "constants of modules (widl writes none)";
const char* const kAllowImportedNames =
    "types named like a type of an imported library (widl takes that one and leaves this library's out)";
const char* const kAllowEntryNames = "entry points named by text (widl writes each name as \"#\")";
const char* const kAllowTextsOutsideAscii =
    "texts outside ASCII (widl stores the IDL's UTF-8 bytes, which the platform reads in the ANSI code page)";

const char* const kAllowUnresolvedReferences =
    "members whose types the original refers to without the platform resolving them (IDL can't name them; the "
    "IDL says so)";
const char* const kAllowSecondNames = "a second type of a name (IDL declares a name once; the IDL says so)";
const char* const kAllowOwnLayout =
    "sizes, alignments and offsets that widl works out its own way (of enums and modules, and of types that hold a "
    "VARIANT, whose size widl leaves unset)";
const char* const kAllowCallingConventions = "calling conventions (widl writes every function as __stdcall)";
const char* const kAllowEnumConstantType = "the declared type of enum constants (widl declares each as int)";
const char* const kAllowUntakenAttributes =
    "attributes that widl takes nowhere or not where they stand (the documentation, flags and member ids of fields, "
    "properties and enum constants; predeclid, replaceable and usesgetlasterror; a dispinterface's version and "
    "nonextensible): the IDL gives them in a comment";

const char* const kAllowBasesThatAreNoInterfaces =
    "bases that are no interfaces (IDL can't declare them; the IDL says so and declares what stands for them)";
const char* const kAllowCompilerStamps =
    "the compiler's stamps in the library's custom data (when and by which version; the compiler writes them anew)";
const char* const kAllowCustomNumbers = "custom data of numbers other than longs (widl writes each number as a long)";
const char* const kAllowUntakenCustomData =
    "custom data that widl doesn't write (on a coclass or its interfaces, and values other than texts and numbers): "
    "the IDL gives it in a comment or as widl drops it";

namespace {

// Differ stores this many differences, then a single "... and more", and drops the rest, so the
// list ends at 41 entries.
constexpr size_t kMaxDifferences = 40;

// A user-defined type with an empty name is one whose reference led nowhere. Built-in types always
// count as resolved. The steps don't matter: a pointer to an unresolved type is unresolved too.
bool Resolved(const FullType& type) { return type.vt != VT_USERDEFINED || !type.ref.name.empty(); }

bool HoldsVariant(const FullTypeInfo& type) {
  for (const FullVar& var : type.vars) {
    bool byValue = true;
    // A fixed array stores its elements in place, so a VARIANT inside one still adds to the type's
    // size. A pointer or safe array step ends that: steps {VT_CARRAY} over VT_VARIANT gives true,
    // {VT_PTR} over VT_VARIANT gives false.
    for (const FullTypeStep& step : var.type.steps) byValue = byValue && step.vt == VT_CARRAY;
    if (byValue && var.type.vt == VT_VARIANT) return true;
  }
  return false;
}

// One unresolved result or parameter rules out the whole function, since a declaration can't leave
// out a part of its signature. View then drops the function and corrects the vtable offsets after
// it.
bool Resolved(const FullFunc& func) {
  if (!Resolved(func.result)) return false;
  for (const FullParam& param : func.params)
    if (!Resolved(param.type)) return false;
  return true;
}

std::string Hex(unsigned long long value) {
  char text[24];
  // The longest text, "0x" and 16 digits, takes 19 bytes with its terminator.
  std::snprintf(text, sizeof text, "0x%llx", value);
  return text;
}

std::string GuidText(const GUID& g) {
  char text[48];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool IsNull(const GUID& guid) { return guid == GUID{}; }

std::string TypeText(const FullType& type) {
  std::string text;
  // The steps run from the outside in, and the type they end at comes last. A VT_PTR step, then a
  // VT_CARRAY step with lower bound 0 and 3 elements, over vt 3 reads "pointer to array[0, 3
  // elements] of vt 3".
  for (const FullTypeStep& step : type.steps) {
    if (step.vt == VT_PTR)
      text += "pointer to ";
    else if (step.vt == VT_SAFEARRAY)
      text += "safe array of ";
    else {
      text += "array";
      for (const SAFEARRAYBOUND& bound : step.bounds) {
        char dimension[48];
        std::snprintf(dimension, sizeof dimension, "[%ld, %lu elements]", bound.lLbound,
                      static_cast<unsigned long>(bound.cElements));
        text += dimension;
      }
      text += " of ";
    }
  }
  if (type.vt == VT_USERDEFINED)
    text += "'" + type.ref.name + "' (kind " + std::to_string(type.ref.kind) + ")";
  else
    text += "vt " + std::to_string(type.vt);
  if (type.cut) text += " (cut)";
  return text;
}

std::string ValueText(const FullValue& value) {
  std::string text = "vt " + std::to_string(value.vt) + " ";
  if (!value.supported) return text + "(not read)";
  if (value.vt == VT_BSTR || value.vt == VT_DECIMAL) return text + "\"" + value.text + "\"";
  // std::to_string prints six decimals, so two reals that differ further down look alike in a
  // message. SameValue compares the numbers themselves, not these texts.
  if (value.vt == VT_R4 || value.vt == VT_R8 || value.vt == VT_DATE) return text + std::to_string(value.real);
  return text + std::to_string(value.integer);
}

// Holds references to both libraries, which must outlive it, and serves for one Run, as Run moves
// the result out.
class Comparer {
 public:
  Comparer(const FullLibrary& original, const FullLibrary& copy) : original_(original), copy_(copy) {
    // Gathered before the comparison starts, because both Types and SameRef ask whether a name may
    // have gone to an imported library's type.
    for (const FullImport& import : original.imports)
      importedNames_.insert(import.typeNames.begin(), import.typeNames.end());
  }

  LibraryComparison Run() {
    Library();
    Types();
    return std::move(result_);
  }

 private:
  void Differ(const std::string& where, const std::string& what) {
    if (result_.differences.size() < kMaxDifferences)
      result_.differences.push_back(where + ": " + what);
    else if (result_.differences.size() == kMaxDifferences)
      result_.differences.push_back("... and more");
  }

  template <class T>
  void Same(const std::string& where, const char* what, const T& a, const T& b) {
    if (!(a == b)) Differ(where, std::string(what) + " differs");
  }
  // Takes flags, ids, sizes and counts alike as long long. A negative number is printed in its
  // 64-bit form: -1 appears as 0xffffffffffffffff.
  void SameNumber(const std::string& where, const char* what, long long a, long long b) {
    if (a != b)
      Differ(where, std::string(what) + " " + Hex(static_cast<unsigned long long>(a)) + " became " +
                        Hex(static_cast<unsigned long long>(b)));
  }
  void SameText(const std::string& where, const char* what, const std::string& a, const std::string& b) {
    if (a == b) return;
    // Converting the original's UTF-8 text as if it were ANSI predicts what the copy reads as. In
    // code page 1252 the bytes C3 A9 (one accented letter) are taken for two characters and become
    // C3 83 C2 A9. A copy that differs from that prediction is still reported.
    if (!IsAscii(a) && AnsiToUtf8(a) == b) {  // widl kept the UTF-8 bytes
      result_.allowances.insert(kAllowTextsOutsideAscii);
      return;
    }
    Differ(where, std::string(what) + " \"" + a + "\" became \"" + b + "\"");
  }
  // Flags the same but for those of untaken that the original has and the copy lacks.
  void SameFlags(const std::string& where, const char* what, unsigned a, unsigned b, unsigned untaken) {
    // The copy must equal the original with all the untaken flags cleared. With a = 5 and untaken
    // = 4, b = 1 is allowed; b = 3 is a difference, as a flag was added. A copy that keeps one
    // untaken flag and loses another is a difference too.
    if (a != b && (a & ~untaken) == b)
      result_.allowances.insert(kAllowUntakenAttributes);
    else
      SameNumber(where, what, a, b);
  }

  void SameLayout(const std::string& where, const char* what, long long a, long long b) {
    // ownLayout_ belongs to the type that Type is working on, and it covers alignment, size,
    // vtable size and variable offsets.
    if (a != b && ownLayout_)
      result_.allowances.insert(kAllowOwnLayout);
    else
      SameNumber(where, what, a, b);
  }

  void SameDoc(const std::string& where, const FullDoc& a, const FullDoc& b) {
    SameText(where, "documentation", a.docString, b.docString);
    SameText(where, "help file", a.helpFile, b.helpFile);
    SameNumber(where, "help context", a.helpContext, b.helpContext);
    SameNumber(where, "help string context", a.helpStringContext, b.helpStringContext);
  }

  // Custom data: the same items in the same order. taken: whether widl writes custom data in
  // this place at all.
  void SameCustom(const std::string& where, const FullCustomData& a, const FullCustomData& b, bool taken = true) {
    std::vector<std::string> stamps[2];
    // Puts a compiler stamp aside, under 0 for the original and 1 for the copy, and tells whether
    // the item was one. Stamps thus stay out of the item count and the pairing below, and a change
    // in them ends as an allowance.
    auto stamp = [&](const FullCustom& item, int side) {
      if (!IsCompilerStamp(item.guid)) return false;
      stamps[side].push_back(GuidText(item.guid) + ValueText(item.value));
      return true;
    };
    std::vector<const FullCustom*> expected, found;
    for (const FullCustom& item : a) {
      if (stamp(item, 0)) continue;
      // expected keeps the items that widl can write in this place. With taken false it stays
      // empty, so an item that still turns up in the copy, other than a stamp, is reported through
      // the counts.
      if (taken && !WidlCustomValue(item.value).empty())
        expected.push_back(&item);
      else
        result_.allowances.insert(kAllowUntakenCustomData);
    }
    for (const FullCustom& item : b)
      if (!stamp(item, 1)) found.push_back(&item);
    if (stamps[0] != stamps[1]) result_.allowances.insert(kAllowCompilerStamps);
    // Items are paired by position, so with unequal counts the pairs after the gap would be wrong
    // and each would add a misleading difference.
    if (expected.size() != found.size()) {
      Differ(where, "custom data: " + std::to_string(expected.size()) + " items became " + std::to_string(found.size()));
      return;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      const FullCustom& x = *expected[i];
      const FullCustom& y = *found[i];
      std::string at = where + ", custom data " + GuidText(x.guid);
      if (!(x.guid == y.guid)) {
        Differ(at, "became " + GuidText(y.guid));
        continue;
      }
      // widl writes a number of another type as a long, so the low 32 bits decide: an unsigned
      // 4294967295 and a long -1 agree. Originals that are texts or longs already go on to the
      // strict SameValue.
      if (x.value.vt != VT_BSTR && x.value.vt != VT_I4 && y.value.vt == VT_I4 &&
          static_cast<int32_t>(x.value.integer) == static_cast<int32_t>(y.value.integer)) {
        result_.allowances.insert(kAllowCustomNumbers);
        continue;
      }
      SameValue(at, x.value, y.value);
    }
  }

  void Library() {
    const std::string where = "library " + original_.name;
    SameText(where, "name", original_.name, copy_.name);
    if (!(original_.guid == copy_.guid))
      Differ(where, "GUID " + GuidText(original_.guid) + " became " + GuidText(copy_.guid));
    SameNumber(where, "lcid", original_.lcid, copy_.lcid);
    SameNumber(where, "syskind", original_.sysKind, copy_.sysKind);
    SameNumber(where, "major version", original_.majorVersion, copy_.majorVersion);
    SameNumber(where, "minor version", original_.minorVersion, copy_.minorVersion);
    SameNumber(where, "flags", original_.flags, copy_.flags);
    SameText(where, "documentation", original_.doc.docString, copy_.doc.docString);
    SameText(where, "help file", original_.doc.helpFile, copy_.doc.helpFile);
    SameNumber(where, "help string context", original_.doc.helpStringContext, copy_.doc.helpStringContext);
    SameText(where, "help string DLL", original_.helpStringDll, copy_.helpStringDll);
    SameCustom(where, original_.custom, copy_.custom);
    // Compared apart from the other documentation, which is why SameDoc isn't used here: a copy
    // with 0 is an allowance, while a wrong nonzero context remains a difference.
    if (original_.doc.helpContext != copy_.doc.helpContext) {
      if (copy_.doc.helpContext == 0)
        result_.allowances.insert(kAllowLibraryHelpContext);
      else
        SameNumber(where, "help context", original_.doc.helpContext, copy_.doc.helpContext);
    }
    // Sets, because the copy may list its imports in another order. For the same reason SameRef
    // compares imported libraries by GUID and not by index.
    std::set<std::string> a, b;
    for (const FullImport& import : original_.imports) a.insert(GuidText(import.guid) + " " + import.fileName);
    for (const FullImport& import : copy_.imports) b.insert(GuidText(import.guid) + " " + import.fileName);
    if (a != b) Differ(where, "the imported libraries differ");
  }

  // The copy's type that stands for the original's type at index, or -1.
  int Match(const FullTypeInfo& type) const {
    // A GUID settles the match alone: a renamed type is still found, and Type then reports the
    // name, but there is no fallback to the name when the GUID is absent from the copy. A type
    // without a GUID is matched by name and kind among the copy's types that have none either.
    if (!IsNull(type.guid)) {
      for (size_t i = 0; i < copy_.types.size(); ++i)
        if (copy_.types[i].guid == type.guid) return static_cast<int>(i);
      return -1;
    }
    for (size_t i = 0; i < copy_.types.size(); ++i)
      if (IsNull(copy_.types[i].guid) && copy_.types[i].name == type.name && copy_.types[i].kind == type.kind)
        return static_cast<int>(i);
    return -1;
  }

  static const char* KindName(TYPEKIND kind) {
    // Indexed by TYPEKIND, so the order must be that of the enumeration, from TKIND_ENUM = 0 to
    // TKIND_UNION = 7.
    static const char* const names[] = {"enum",          "structure", "module", "interface",
                                        "dispinterface", "coclass",   "alias",  "union"};
    return kind >= 0 && kind < TKIND_MAX ? names[kind] : "type";
  }

  void Types() {
    // An original type that is skipped or not found keeps -1 and so takes no part in the order
    // check. matched lets a type of the copy stand for one original only.
    std::vector<int> matches(original_.types.size(), -1);
    std::vector<bool> matched(copy_.types.size(), false);
    std::set<std::string> names;
    for (size_t i = 0; i < original_.types.size(); ++i) {
      const FullTypeInfo& type = original_.types[i];
      const std::string where = std::string(KindName(type.kind)) + " " + type.name;
      // The name is taken before the alias check, so a type that follows an unresolved alias of
      // the same name is also skipped as a second one.
      if (!names.insert(type.name).second) {
        result_.allowances.insert(kAllowSecondNames);
        continue;
      }
      if (type.kind == TKIND_ALIAS && !Resolved(type.aliased)) {
        result_.allowances.insert(kAllowUnresolvedReferences);
        continue;
      }
      int m = Match(type);
      // m < 0 has to be tested first, as it guards the index into matched.
      if (m < 0 || matched[m]) {
        if (importedNames_.count(type.name))
          result_.allowances.insert(kAllowImportedNames);
        else
          Differ(where, "is missing");
        continue;
      }
      matches[i] = m;
      matched[m] = true;
      Type(where, type, copy_.types[m]);
    }
    // This also catches a type that was skipped above on the grounds that the copy can't have it:
    // if it is there after all, it shows up as added.
    for (size_t i = 0; i < copy_.types.size(); ++i)
      if (!matched[i]) Differ(std::string(KindName(copy_.types[i].kind)) + " " + copy_.types[i].name, "was added");

    // The order: all of it where the original declares each type before its use, and
    // otherwise that of the types in declaration order.
    std::vector<bool> exempt = TypesOutOfDeclarationOrder(original_);
    int last = -1;
    std::string lastName;
    // last follows even a step back, so one swap isn't reported over and over: places 0, 2, 1, 3
    // give a single difference, at the 1.
    for (size_t i = 0; i < original_.types.size(); ++i) {
      if (matches[i] < 0 || exempt[i]) continue;
      if (matches[i] < last)
        Differ("order",
               original_.types[i].name + " comes after " + lastName + " in the original, before it in the copy");
      last = matches[i];
      lastName = original_.types[i].name;
    }
  }

  void Type(const std::string& where, const FullTypeInfo& a, const FullTypeInfo& b) {
    SameText(where, "name", a.name, b.name);
    SameNumber(where, "kind", a.kind, b.kind);
    // A dispinterface without a vtable side. It alone may lose its nonextensible flag and its
    // version.
    const bool plainDispinterface = a.kind == TKIND_DISPATCH && !a.hasDualInterface;
    untakenTypeFlags_ =
        TYPEFLAG_FPREDECLID | TYPEFLAG_FREPLACEABLE | (plainDispinterface ? TYPEFLAG_FNONEXTENSIBLE : 0);
    SameFlags(where, "flags", a.flags, b.flags, untakenTypeFlags_);
    coclass_ = a.kind == TKIND_COCLASS;
    // The copy must have lost the version entirely: 1.2 may become 0.0, but 1.2 becoming 1.0 is a
    // difference.
    if (plainDispinterface && !b.majorVersion && !b.minorVersion && (a.majorVersion || a.minorVersion)) {
      result_.allowances.insert(kAllowUntakenAttributes);
    } else {
      SameNumber(where, "major version", a.majorVersion, b.majorVersion);
      SameNumber(where, "minor version", a.minorVersion, b.minorVersion);
    }
    SameNumber(where, "lcid", a.lcid, b.lcid);
    // Both members must be set before the layout, view and variable comparisons below, or these
    // would judge this type by the rules of the one before.
    enumConstants_ = a.kind == TKIND_ENUM;
    ownLayout_ = a.kind == TKIND_ENUM || a.kind == TKIND_MODULE || HoldsVariant(a);
    SameLayout(where, "alignment", a.alignment, b.alignment);
    SameLayout(where, "instance size", a.instanceSize, b.instanceSize);
    SameDoc(where, a.doc, b.doc);
    SameText(where, "DLL name", a.dllName, b.dllName);
    // A type that was read in part counts as a difference even if the parts agree, since what
    // wasn't read can't be compared.
    for (const std::string& problem : a.problems) Differ(where, "the original could not be read whole: " + problem);
    for (const std::string& problem : b.problems) Differ(where, "the copy could not be read whole: " + problem);
    if (a.kind == TKIND_ALIAS) SameType(where + ", aliased type", a.aliased, b.aliased);
    View(where, a.view, b.view, a.kind == TKIND_INTERFACE);
    Same(where, "being dual", a.hasDualInterface, b.hasDualInterface);
    // A dual type is compared twice: above through its dispatch view, here through its interface,
    // whose first implemented type is treated as a base.
    if (a.hasDualInterface && b.hasDualInterface) View(where + " (vtable)", a.dualInterface, b.dualInterface, true);
    // Applies when all the constants are gone. If the copy has some of them, the comparison goes
    // on and the count shows the loss.
    if (a.kind == TKIND_MODULE && !a.vars.empty() && b.vars.empty()) {
      result_.allowances.insert(kAllowModuleConstants);
      return;
    }
    std::vector<const FullVar*> expected;
    for (const FullVar& var : a.vars) {
      if (Resolved(var.type))
        expected.push_back(&var);
      else
        result_.allowances.insert(kAllowUnresolvedReferences);
    }
    SameNumber(where, "number of variables", static_cast<long long>(expected.size()),
               static_cast<long long>(b.vars.size()));
    // The index is the place among the variables that IDL can declare, not among all the
    // original's, because the copy numbers what it was given.
    for (size_t i = 0; i < expected.size() && i < b.vars.size(); ++i)
      Var(where + ", variable " + expected[i]->name, *expected[i], b.vars[i], a.kind, static_cast<MEMBERID>(i));
  }

  // The functions that IDL can't declare leave their vtable slots out of the copy.
  static bool IsInterface(const FullTypeRef& ref) {
    // A dual dispinterface counts because it has a vtable that an interface can derive from; a
    // plain one has none.
    return ref.kind == TKIND_INTERFACE || (ref.kind == TKIND_DISPATCH && (ref.flags & TYPEFLAG_FDUAL));
  }

  // isInterface: the view is an interface's, whose first implemented type is its base.
  void View(const std::string& where, const FullView& a, const FullView& b, bool isInterface) {
    SameCustom(where, a.custom, b.custom, !coclass_);
    SameFlags(where, "view's flags", a.typeFlags, b.typeFlags, untakenTypeFlags_);
    // An interface's base that is no interface: what stands for it, if anything, is the copy's.
    if (isInterface && !a.impls.empty() && !IsInterface(a.impls[0].ref)) {
      result_.allowances.insert(kAllowBasesThatAreNoInterfaces);
      // The copy may have no base at all or one real interface in that place. A second base, or
      // one that is no interface either, is a difference.
      if (b.impls.size() > 1 || (!b.impls.empty() && !IsInterface(b.impls[0].ref)))
        Differ(where, "the base that stands for " + a.impls[0].ref.name + " is no interface");
    } else {
      SameNumber(where, "number of implemented types", static_cast<long long>(a.impls.size()),
                 static_cast<long long>(b.impls.size()));
      for (size_t i = 0; i < a.impls.size() && i < b.impls.size(); ++i) {
        std::string at = where + ", implemented type " + a.impls[i].ref.name;
        SameRef(at, a.impls[i].ref, b.impls[i].ref);
        SameNumber(at, "flags", a.impls[i].flags, b.impls[i].flags);
        SameCustom(at, a.impls[i].custom, b.impls[i].custom, false);
      }
    }
    const int slot = original_.sysKind == SYS_WIN64 ? 8 : 4;
    std::vector<const FullFunc*> expected;
    std::vector<int> slotsLeftOut;  // before each expected function
    int leftOut = 0;
    // Each function left out of the IDL moves the later ones up a slot. On a 32-bit library with
    // A, X and B at offsets 0, 4 and 8 and X unresolved, slotsLeftOut becomes {0, 1}: B is
    // expected at 8 - 4 = 4 and the vtable size 4 smaller. FUNC_DISPATCH and FUNC_STATIC functions
    // take up no slot, so they shift nothing.
    for (const FullFunc& func : a.funcs) {
      if (Resolved(func)) {
        expected.push_back(&func);
        slotsLeftOut.push_back(leftOut);
      } else {
        result_.allowances.insert(kAllowUnresolvedReferences);
        if (func.funcKind != FUNC_DISPATCH && func.funcKind != FUNC_STATIC) ++leftOut;
      }
    }
    SameLayout(where, "vtable size", a.vtableSize - leftOut * slot, b.vtableSize);
    SameNumber(where, "number of functions", static_cast<long long>(expected.size()),
               static_cast<long long>(b.funcs.size()));
    for (size_t i = 0; i < expected.size() && i < b.funcs.size(); ++i)
      Func(where + ", function " + expected[i]->name + " (" + std::to_string(i) + ")", *expected[i], b.funcs[i],
           slotsLeftOut[i] * slot);
  }

  // shift: how far earlier the function's vtable slot is in the copy.
  void Func(const std::string& where, const FullFunc& a, const FullFunc& b, int shift) {
    SameText(where, "name", a.name, b.name);
    SameNumber(where, "member id", a.memberId, b.memberId);
    SameNumber(where, "function kind", a.funcKind, b.funcKind);
    SameNumber(where, "invoke kind", a.invokeKind, b.invokeKind);
    // A change to __stdcall is allowed from whatever convention the original has; a change to
    // another one isn't.
    if (a.callConv != b.callConv && b.callConv == CC_STDCALL)
      result_.allowances.insert(kAllowCallingConventions);
    else
      SameNumber(where, "calling convention", a.callConv, b.callConv);
    SameFlags(where, "flags", a.flags, b.flags, FUNCFLAG_FUSESGETLASTERROR | FUNCFLAG_FREPLACEABLE);
    SameNumber(where, "vtable offset", a.vtableOffset - shift, b.vtableOffset);
    SameNumber(where, "optional parameters", a.optionalCount, b.optionalCount);
    SameType(where + ", result", a.result, b.result);
    SameDoc(where, a.doc, b.doc);
    SameCustom(where, a.custom, b.custom);
    Same(where, "having an entry point", a.hasEntry, b.hasEntry);
    SameText(where, "entry DLL", a.dllName, b.dllName);
    SameNumber(where, "entry ordinal", a.entryOrdinal, b.entryOrdinal);
    if (a.entryName != b.entryName && b.entryName == "#" && !a.entryName.empty())
      result_.allowances.insert(kAllowEntryNames);
    else
      SameText(where, "entry name", a.entryName, b.entryName);
    SameNumber(where, "number of parameters", static_cast<long long>(a.params.size()),
               static_cast<long long>(b.params.size()));
    for (size_t i = 0; i < a.params.size() && i < b.params.size(); ++i) {
      const FullParam& p = a.params[i];
      const FullParam& q = b.params[i];
      std::string at = where + ", parameter " + std::to_string(i) + " (" + p.name + ")";
      SameText(at, "name", p.name, q.name);
      SameNumber(at, "flags", p.flags, q.flags);
      SameType(at, p.type, q.type);
      Same(at, "having a default value", p.hasDefault, q.hasDefault);
      // When just one side has a default value, the line above has reported it, and there is
      // nothing to compare it with.
      if (p.hasDefault && q.hasDefault) SameValue(at + ", default value", p.defaultValue, q.defaultValue);
      SameCustom(at, p.custom, q.custom);
    }
  }

  // owner: the kind of the type that holds the variable, index: its place there.
  void Var(const std::string& where, const FullVar& a, const FullVar& b, TYPEKIND owner, MEMBERID index) {
    SameText(where, "name", a.name, b.name);
    const bool constant = owner == TKIND_MODULE;
    // An enum constant may lose its own id for one made from its place: the third constant, index
    // 2, then has 0x40000002. Another id, or the same change outside an enum, is a difference.
    if (a.memberId != b.memberId && owner == TKIND_ENUM && b.memberId == 0x40000000 + index)
      result_.allowances.insert(kAllowUntakenAttributes);
    else
      SameNumber(where, "member id", a.memberId, b.memberId);
    SameNumber(where, "variable kind", a.varKind, b.varKind);
    // The flags that must survive; their complement goes to SameFlags as untaken. For a module
    // constant 0xffff covers all 16 bits of the flags, so none may be lost.
    const unsigned taken = constant ? 0xffff : owner == TKIND_ENUM ? VARFLAG_FHIDDEN : VARFLAG_FREADONLY;
    SameFlags(where, "flags", a.flags, b.flags, ~taken);
    SameLayout(where, "offset", a.offset, b.offset);
    // Allowed for a plain type that became VT_INT. An enum constant with pointer or array steps is
    // compared in full.
    if (enumConstants_ && a.type.steps.empty() && a.type.vt != b.type.vt && b.type.vt == VT_INT)
      result_.allowances.insert(kAllowEnumConstantType);
    else
      SameType(where, a.type, b.type);
    if (a.varKind == VAR_CONST) SameValue(where + ", value", a.value, b.value);
    SameCustom(where, a.custom, b.custom);
    // (A member's help file is its library's.)
    auto documented = [](const FullDoc& doc) {
      return !doc.docString.empty() || doc.helpContext || doc.helpStringContext;
    };
    // Allowed when the copy has lost the documentation and both contexts together. If it kept a
    // part, SameDoc compares each piece and reports what changed.
    if (!constant && documented(a.doc) && !documented(b.doc)) {
      result_.allowances.insert(kAllowUntakenAttributes);
      SameText(where, "help file", a.doc.helpFile, b.doc.helpFile);
    } else {
      SameDoc(where, a.doc, b.doc);
    }
  }

  void SameValue(const std::string& where, const FullValue& a, const FullValue& b) {
    // The type counts as well as the number, so 1 as a VT_I2 and 1 as a VT_I4 differ.
    if (a.vt != b.vt || a.supported != b.supported || a.integer != b.integer || !(a.real == b.real) || a.text != b.text)
      Differ(where, ValueText(a) + " became " + ValueText(b));
  }

  void SameType(const std::string& where, const FullType& a, const FullType& b) {
    bool same = a.vt == b.vt && a.cut == b.cut && a.steps.size() == b.steps.size();
    // same in the loop conditions does more than save time: the equal step and bound counts it
    // stands for keep the indexes into b within range.
    for (size_t i = 0; same && i < a.steps.size(); ++i) {
      same = a.steps[i].vt == b.steps[i].vt && a.steps[i].bounds.size() == b.steps[i].bounds.size();
      for (size_t d = 0; same && d < a.steps[i].bounds.size(); ++d)
        same = a.steps[i].bounds[d].cElements == b.steps[i].bounds[d].cElements &&
               a.steps[i].bounds[d].lLbound == b.steps[i].bounds[d].lLbound;
    }
    if (!same) {
      Differ(where, "type " + TypeText(a) + " became " + TypeText(b));
      return;
    }
    // Reached when the shapes agree, so a changed type is reported once and not a second time as a
    // changed reference.
    if (a.vt == VT_USERDEFINED) SameRef(where, a.ref, b.ref);
  }

  // A reference leads to the same type: of this library in both, or of the same imported one.
  void SameRef(const std::string& where, const FullTypeRef& a, const FullTypeRef& b) {
    bool aLocal = a.localIndex >= 0, bLocal = b.localIndex >= 0;
    // The copy may refer to an imported type of the same name instead of this library's own. The
    // opposite change, from imported to local, falls through to the difference below.
    if (aLocal && !bLocal && b.importIndex >= 0 && a.name == b.name && importedNames_.count(a.name)) {
      result_.allowances.insert(kAllowImportedNames);
      return;
    }
    if (a.name != b.name || a.kind != b.kind || !(a.guid == b.guid) || aLocal != bLocal) {
      Differ(where, "refers to '" + a.name + "' (kind " + std::to_string(a.kind) + (aLocal ? ", this library" : "") +
                        "), now to '" + b.name + "' (kind " + std::to_string(b.kind) +
                        (bLocal ? ", this library" : "") + ")");
      return;
    }
    if (!aLocal) {
      const FullImport* x = Import(original_, a.importIndex);
      const FullImport* y = Import(copy_, b.importIndex);
      // An import index out of range gives null and counts as a difference, even when both sides
      // have it.
      if (!x || !y || !(x->guid == y->guid)) Differ(where, "refers to '" + a.name + "' in another library");
    }
  }

  static const FullImport* Import(const FullLibrary& library, int index) {
    return index >= 0 && static_cast<size_t>(index) < library.imports.size() ? &library.imports[index] : nullptr;
  }

  const FullLibrary& original_;
  const FullLibrary& copy_;
  std::set<std::string> importedNames_;  // the names of the types of the original's imported libraries
  bool ownLayout_ = false;               // the type being compared is laid out by widl's own rules
  bool enumConstants_ = false;           // the type being compared is an enum
  bool coclass_ = false;                 // the type being compared is a coclass
  unsigned untakenTypeFlags_ = 0;        // the type flags widl takes on no type of the kind being compared
  LibraryComparison result_;
};

}  // namespace

std::vector<bool> TypesOutOfDeclarationOrder(const FullLibrary& library) {
  const size_t count = library.types.size();
  std::vector<bool> out(count, false);
  auto local = [&](const FullTypeRef& ref) {
    // Gives -1 for a reference that leaves the library, so that both loops below pass over it.
    return ref.localIndex >= 0 && static_cast<size_t>(ref.localIndex) < count ? ref.localIndex : -1;
  };
  for (size_t i = 0; i < count; ++i)
    for (const Reference& reference : ReferencesOf(library.types[i]))
      if (int target = local(*reference.ref); target > static_cast<int>(i)) out[target] = true;
  std::vector<size_t> work;
  for (size_t i = 0; i < count; ++i)
    if (out[i]) work.push_back(i);
  // A type that moves forward takes along the types it needs whole. With A, B and C in that order,
  // A referring to C and C needing B whole, the first loop marks C and this one marks B; A alone
  // is left for the order check.
  while (!work.empty()) {
    size_t i = work.back();
    work.pop_back();
    for (const Reference& reference : ReferencesOf(library.types[i])) {
      int target = local(*reference.ref);
      // Testing out first puts a type on the work list at most once, so types that refer to each
      // other can't keep the loop running.
      if (target >= 0 && !out[target] && NeedOf(reference, library.types[target].kind) == Need::kWhole) {
        out[target] = true;
        work.push_back(static_cast<size_t>(target));
      }
    }
  }
  return out;
}

LibraryComparison CompareLibraries(const FullLibrary& original, const FullLibrary& copy) {
  return Comparer(original, copy).Run();
}
