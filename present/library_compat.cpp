#include "present/library_compat.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "common/guid_text.h"
#include "common/text.h"
#include "present/dump_names.h"
#include "present/idl_text.h"

namespace {

using Class = CompatClass;

// How a function is called, which decides what a change of it breaks.
enum class Calls {
  // The order of these values carries no meaning, but SlotOf, CompareFuncs, CompareFunc and
  // CompareParams each branch on them. A new way of calling has to be considered in all four,
  // since their else branches would take it in silently.
  Vtable,    // an interface: by vtable slot
  Dual,      // a dual interface: by vtable slot and by dispatch id (and by name, from scripts)
  Dispatch,  // a dispinterface: by dispatch id, often found by name
  Module,    // a module: by the DLL's entry point
};

// Where a difference was found. Deeper levels copy the Place of the level above and fill in one
// more part, so a parameter's Place still carries its type and member. Add copies type, member,
// param and field into the result; memberText and label serve only the readable text.
struct Place {
  std::string type, member, param, field;
  std::string memberText;  // the member as the text names it: "Caption (propput)"
  std::string label;       // the text's name of a place that is no type: the library

  // Joins the parts that are set, for instance "IShape.Caption (propput), parameter 1". The label
  // is used only while type is empty, which is how a difference of the library itself is told from
  // one of a type.
  std::string Text() const {
    std::string text = type.empty() ? label : type;
    if (!memberText.empty()) text += "." + memberText;
    if (!field.empty()) text += "." + field;
    if (!param.empty()) text += ", parameter " + param;
    return text;
  }
};

// Starts a Place at type level; the member, parameter and field parts stay empty until a deeper
// comparison fills them.
Place TypePlace(const std::string& type) {
  Place place;
  place.type = type;
  return place;
}

// A flag whose setting or clearing breaks or not, as its table says.
struct Flag {
  // CompareFlags tests this as a mask and also collects it as a known bit, so a bit that is in no
  // row ends up in the "other flags changed" difference.
  unsigned bit;
  const char* name;
  // The class depends on the direction of the change. With {TYPEFLAG_FDUAL, "dual", C, B}, gaining
  // the flag is compatible, while losing it is breaking because vtable callers lose their vtable.
  Class whenSet, whenCleared;
};

// Short names that keep the rows of the tables below readable: the third column is the class for
// setting the flag, the fourth the class for clearing it.
constexpr Class B = Class::Breaking, C = Class::Compatible, X = Class::Cosmetic;

constexpr Flag kLibraryFlags[] = {
    {LIBFLAG_FRESTRICTED, "restricted", X, X},
    {LIBFLAG_FCONTROL, "control", X, X},
    {LIBFLAG_FHIDDEN, "hidden", X, X},
    {LIBFLAG_FHASDISKIMAGE, "hasdiskimage", X, X},
};

// Rows with B in one column are those where a promise is taken back or a demand is added: licensed
// breaks when set, because creating the object then needs a licence, while creatable, dual,
// oleautomation and aggregatable break when cleared.
constexpr Flag kTypeFlags[] = {
    {TYPEFLAG_FAPPOBJECT, "appobject", C, C},
    {TYPEFLAG_FCANCREATE, "creatable", C, B},  // cleared: [noncreatable]
    {TYPEFLAG_FLICENSED, "licensed", B, C},
    {TYPEFLAG_FPREDECLID, "predeclid", C, C},
    {TYPEFLAG_FHIDDEN, "hidden", X, X},
    {TYPEFLAG_FCONTROL, "control", C, C},
    {TYPEFLAG_FDUAL, "dual", C, B},
    {TYPEFLAG_FNONEXTENSIBLE, "nonextensible", C, C},
    {TYPEFLAG_FOLEAUTOMATION, "oleautomation", C, B},  // cleared: no more marshalling from the library
    {TYPEFLAG_FRESTRICTED, "restricted", X, X},
    {TYPEFLAG_FAGGREGATABLE, "aggregatable", C, B},
    {TYPEFLAG_FREPLACEABLE, "replaceable", C, C},
    {TYPEFLAG_FDISPATCHABLE, "dispatchable", C, C},
    {TYPEFLAG_FREVERSEBIND, "reversebind", C, C},
    {TYPEFLAG_FPROXY, "proxy", C, C},
};

// No row here is breaking: these flags describe a function to tools and data binding and leave its
// signature as it was. Changes of the signature are found in CompareFunc and CompareParams.
constexpr Flag kFuncFlags[] = {
    {FUNCFLAG_FRESTRICTED, "restricted", X, X},
    {FUNCFLAG_FSOURCE, "source", C, C},
    {FUNCFLAG_FBINDABLE, "bindable", C, C},
    {FUNCFLAG_FREQUESTEDIT, "requestedit", C, C},
    {FUNCFLAG_FDISPLAYBIND, "displaybind", C, C},
    {FUNCFLAG_FDEFAULTBIND, "defaultbind", C, C},
    {FUNCFLAG_FHIDDEN, "hidden", X, X},
    {FUNCFLAG_FUSESGETLASTERROR, "usesgetlasterror", C, C},
    {FUNCFLAG_FDEFAULTCOLLELEM, "defaultcollelem", C, C},
    {FUNCFLAG_FUIDEFAULT, "uidefault", C, C},
    {FUNCFLAG_FNONBROWSABLE, "nonbrowsable", C, C},
    {FUNCFLAG_FREPLACEABLE, "replaceable", C, C},
    {FUNCFLAG_FIMMEDIATEBIND, "immediatebind", C, C},
};

// The breaking readonly row applies to fields and constants as it stands. For a dispinterface's
// property CompareVar reports the lost put itself and masks this bit out, so the row then adds
// nothing.
constexpr Flag kVarFlags[] = {
    {VARFLAG_FREADONLY, "readonly", B, C},  // set: a property loses its put
    {VARFLAG_FSOURCE, "source", C, C},           {VARFLAG_FBINDABLE, "bindable", C, C},
    {VARFLAG_FREQUESTEDIT, "requestedit", C, C}, {VARFLAG_FDISPLAYBIND, "displaybind", C, C},
    {VARFLAG_FDEFAULTBIND, "defaultbind", C, C}, {VARFLAG_FHIDDEN, "hidden", X, X},
    {VARFLAG_FRESTRICTED, "restricted", X, X},   {VARFLAG_FDEFAULTCOLLELEM, "defaultcollelem", C, C},
    {VARFLAG_FUIDEFAULT, "uidefault", C, C},     {VARFLAG_FNONBROWSABLE, "nonbrowsable", C, C},
    {VARFLAG_FREPLACEABLE, "replaceable", C, C}, {VARFLAG_FIMMEDIATEBIND, "immediatebind", C, C},
};

// The direction flags break both ways, since they decide who supplies the argument and who reads
// it. A parameter going from [in] to [in, out] gives one breaking difference, "now out", because
// the in bit is the same on both sides.
constexpr Flag kParamFlags[] = {
    {PARAMFLAG_FIN, "in", B, B},
    {PARAMFLAG_FOUT, "out", B, B},
    {PARAMFLAG_FLCID, "lcid", B, B},
    {PARAMFLAG_FRETVAL, "retval", B, B},
    {PARAMFLAG_FOPT, "optional", C, B},  // cleared: a caller that leaves it out fails
    {PARAMFLAG_FHASDEFAULT, "defaultvalue", C, B},
    {PARAMFLAG_FHASCUSTDATA, "custom data", X, X},
};

// The source flag is the implemented type's own; [default] is compared as the coclass's default.
constexpr Flag kImplFlags[] = {
    {IMPLTYPEFLAG_FSOURCE, "source", B, B},
    {IMPLTYPEFLAG_FRESTRICTED, "restricted", X, X},
    {IMPLTYPEFLAG_FDEFAULTVTABLE, "defaultvtable", C, C},
};

const char* KindName(TYPEKIND kind) {
  switch (kind) {
    case TKIND_ENUM: return "enum";
    case TKIND_RECORD: return "record";
    case TKIND_MODULE: return "module";
    case TKIND_INTERFACE: return "interface";
    case TKIND_DISPATCH: return "dispinterface";
    case TKIND_COCLASS: return "coclass";
    case TKIND_ALIAS: return "alias";
    case TKIND_UNION: return "union";
    default: return "type";
  }
}

// Only property accessors get a name of their own; anything else reads as "func". MemberText
// leaves the suffix out for INVOKE_FUNC, so that default doesn't show up in member texts.
const char* InvokeName(INVOKEKIND kind) {
  switch (kind) {
    case INVOKE_PROPERTYGET: return "propget";
    case INVOKE_PROPERTYPUT: return "propput";
    case INVOKE_PROPERTYPUTREF: return "propputref";
    default: return "func";
  }
}

std::string Braced(const GUID& guid) { return GuidText(guid); }

// A type's GUID as the value of its coming or going; none for a type without one.
std::optional<std::string> GuidValue(const GUID& guid) {
  // Without a GUID the difference gets no value at all, so Add leaves hasOld or hasNew false
  // instead of printing a GUID of zeros.
  if (IsNullGuid(guid)) return std::nullopt;
  return Braced(guid);
}

// A platform as dump names it ("win32"), or its number where dump has no name for it.
std::string PlatformName(SYSKIND kind) {
  for (const DumpName& name : kDumpSysKinds)
    if (name.value == static_cast<unsigned>(kind)) return name.name;
  return std::to_string(kind);
}

// The cast makes a negative id print as its bit pattern: a dispatch id of -4 becomes 0xFFFFFFFC,
// the form in which such ids are usually looked up.
std::string Hex(long value) { return FormattedText("0x%08lX", static_cast<unsigned long>(value)); }

// A key of a hash map over the records (which outlive it): a GUID, or a kind and a name.
struct Key {
  // A key uses either the GUID or the name and leaves the other at its default, with kind keeping
  // the families apart. The name is a view, so it must point into a record that stays alive and
  // unmoved for as long as the map; a key made from a temporary string would dangle.
  GUID guid{};
  std::string_view name;
  int kind = 0;
  bool operator==(const Key& other) const {
    return kind == other.kind && name == other.name && IsEqualGUID(guid, other.guid);
  }
};

struct KeyHash {
  // Mixes the same three parts that operator== compares, so equal keys hash alike. A GUID is 16
  // bytes and fills both halves exactly; memcpy reads it without breaking the aliasing rules. The
  // first half is multiplied so that GUIDs whose halves are equal don't cancel out to zero in the
  // XOR.
  size_t operator()(const Key& key) const {
    uint64_t halves[2];
    std::memcpy(halves, &key.guid, sizeof halves);
    return std::hash<std::string_view>()(key.name) ^ (halves[0] * 0x9E3779B97F4A7C15ull) ^ halves[1] ^
           static_cast<size_t>(key.kind);
  }
};

template <class Value>
using KeyMap = std::unordered_map<Key, Value, KeyHash>;

Key NameKey(std::string_view name, int kind = 0) { return {GUID{}, name, kind}; }

// A referenced type: its GUID where it has one, else its name.
Key RefKey(const FullTypeRef& ref) { return IsNullGuid(ref.guid) ? NameKey(ref.name, 1) : Key{ref.guid, {}, 0}; }

// Both name the same type, or both none.
bool SameRef(const FullTypeRef* a, const FullTypeRef* b) { return a && b ? RefKey(*a) == RefKey(*b) : a == b; }

std::string RefName(const FullTypeRef& ref) {
  if (!ref.name.empty()) return ref.name;
  return IsNullGuid(ref.guid) ? "(an unresolved type)" : Braced(ref.guid);
}

// A type of this library: its GUID where it has one, else its kind and name.
Key TypeKey(const FullTypeInfo& type) {
  return IsNullGuid(type.guid) ? NameKey(type.name, 2 + type.kind) : Key{type.guid, {}, 0};
}

// Compares the structure and not the printed text, so two types are the same only if each step and
// each array bound agrees. An array of 10 elements from 0 and one of 10 elements from 1 differ by
// lLbound alone.
bool SameType(const FullType& a, const FullType& b) {
  if (a.vt != b.vt || a.cut != b.cut || a.steps.size() != b.steps.size()) return false;
  for (size_t i = 0; i < a.steps.size(); ++i) {
    const FullTypeStep &x = a.steps[i], &y = b.steps[i];
    if (x.vt != y.vt || x.bounds.size() != y.bounds.size()) return false;
    for (size_t d = 0; d < x.bounds.size(); ++d)
      if (x.bounds[d].lLbound != y.bounds[d].lLbound || x.bounds[d].cElements != y.bounds[d].cElements) return false;
  }
  // The reference is looked at only for VT_USERDEFINED. It is compared by GUID where there is one,
  // so renaming the referenced type doesn't make each use of it a type change.
  return a.vt != VT_USERDEFINED || SameRef(&a.ref, &b.ref);
}

// A user-defined type without a name would leave a gap in the declaration, so its GUID, or a note
// that it is unresolved, is put in front. The last line guards against an empty result, which
// would make the difference's text unreadable.
std::string TypeText(const FullType& type) {
  std::string text;
  AppendIdlDeclaration(text, type, "", nullptr);
  if (type.vt == VT_USERDEFINED && type.ref.name.empty()) text = RefName(type.ref) + text;
  return text.empty() ? FormattedText("(variant type %u)", type.vt) : text;
}

// The same value, whatever variant type holds it.
bool SameValue(const FullValue& a, const FullValue& b) {
  // The real number is compared by its bytes. A NaN thus equals an identical NaN and gives no
  // false difference, while 0.0 and -0.0 count as different. An unsupported value never equals a
  // supported one.
  return a.supported == b.supported && a.integer == b.integer && std::memcmp(&a.real, &b.real, sizeof a.real) == 0 &&
         a.text == b.text;
}

bool SameTypedValue(const FullValue& a, const FullValue& b) { return SameValue(a, b) && a.vt == b.vt; }

std::string ValueText(const FullValue& value) {
  std::string text = IdlValue(value);
  return text.empty() ? FormattedText("(a value of variant type %u)", value.vt) : text;
}

// Virtual and pure virtual functions are called the same way, through the vtable, so CompareFunc
// doesn't report a change between the two.
bool IsVirtual(FUNCKIND kind) { return kind == FUNC_VIRTUAL || kind == FUNC_PUREVIRTUAL; }

// The invoke kind is part of the key because the accessors of one property share a name: the
// propget and the propput of Caption must pair each with its own counterpart. The name is taken by
// reference since the key only views it.
Key FuncKey(const std::string& name, INVOKEKIND kind) { return NameKey(name, kind); }

std::string MemberText(const FullFunc& func) {
  if (func.invokeKind == INVOKE_FUNC) return func.name;
  return func.name + " (" + InvokeName(func.invokeKind) + ")";
}

// An unnamed parameter is called by its position counted from 1, so the one at index 2 reads "3".
std::string ParamName(const FullParam& param, size_t index) {
  return param.name.empty() ? FormattedText("%zu", index + 1) : param.name;
}

// An entry is found either by name or by ordinal; an empty entryName selects the ordinal, which
// prints like "some.dll#12" with a "!" before the "#".
std::string EntryText(const FullFunc& func) {
  if (!func.hasEntry) return "(none)";
  return func.dllName + "!" + (func.entryName.empty() ? FormattedText("#%u", func.entryOrdinal) : func.entryName);
}

// The coclass's [default] interface, or its [default, source] one; null when it names none.
const FullTypeRef* DefaultOf(const FullView& view, bool source) {
  // The first match wins, and both flags must fit: a [default, source] interface is not an answer
  // to a search for the plain default. The pointer leads into the view and is valid only as long
  // as that is.
  for (const FullImpl& impl : view.impls)
    if ((impl.flags & IMPLTYPEFLAG_FDEFAULT) && ((impl.flags & IMPLTYPEFLAG_FSOURCE) != 0) == source) return &impl.ref;
  return nullptr;
}

// Which new member each old one became: the one of the same key, else, for an old member whose
// key finds none, the first new member left that has its slot (members without one are found
// by key alone).
struct Pairing {
  // The three vectors are read together. An old member with match -1 is gone, and a new member
  // whose taken is 0 is an addition. The renamed flag means something only where match is not -1.
  std::vector<ptrdiff_t> match;  // of each old member: the index of its new one, or -1
  std::vector<char> renamed;     // of each old member: found by its slot
  std::vector<char> taken;       // of each new member: found for an old one
};

template <class Member, class KeyOf, class OldSlot, class NewSlot>
Pairing PairMembers(const std::vector<Member>& a, const std::vector<Member>& b, KeyOf keyOf, OldSlot oldSlot,
                    NewSlot newSlot) {
  Pairing pairing{std::vector<ptrdiff_t>(a.size(), -1), std::vector<char>(a.size()), std::vector<char>(b.size())};
  KeyMap<size_t> byKey;
  byKey.reserve(b.size());
  for (size_t j = 0; j < b.size(); ++j) byKey.emplace(keyOf(b[j]), j);
  std::unordered_map<int64_t, size_t> lostBySlot;
  for (size_t i = 0; i < a.size(); ++i) {
    if (auto found = byKey.find(keyOf(a[i])); found != byKey.end() && !pairing.taken[found->second]) {
      pairing.taken[found->second] = 1;
      pairing.match[i] = static_cast<ptrdiff_t>(found->second);
    } else if (std::optional<int64_t> slot = oldSlot(a[i])) {
      lostBySlot.emplace(*slot, i);
    }
  }
  for (size_t j = 0; j < b.size() && !lostBySlot.empty(); ++j) {
    if (pairing.taken[j]) continue;
    std::optional<int64_t> slot = newSlot(b[j]);
    auto lost = slot ? lostBySlot.find(*slot) : lostBySlot.end();
    if (lost == lostBySlot.end()) continue;
    pairing.taken[j] = 1;
    pairing.match[lost->second] = static_cast<ptrdiff_t>(j);
    pairing.renamed[lost->second] = 1;
    lostBySlot.erase(lost);
  }
  return pairing;
}

class LibraryComparer {
 public:
  LibraryComparer(const FullLibrary& older, const FullLibrary& newer, std::vector<CompatDifference>& out)
      : a_(older), b_(newer), out_(out), samePlatform_(older.sysKind == newer.sysKind) {}

  void Run() {
    CompareLibrary();
    CompareTypes();
  }

 private:
  // Builds the record and its sentence from the values given: both give "old -> new", only the old
  // one "(was old)", only the new one ": new". Set byName when a change is compatible for compiled
  // callers but breaks those that look the name up, as a renamed dispatch member does.
  void Add(Class kind, const Place& at, const std::string& what, std::optional<std::string> before = {},
           std::optional<std::string> after = {}, bool byName = false) {
    CompatDifference& d = out_.emplace_back();
    d.kind = kind;
    d.byName = byName;
    d.type = at.type;
    d.member = at.member;
    d.param = at.param;
    d.field = at.field;
    d.hasOld = before.has_value();
    d.hasNew = after.has_value();
    d.text = at.Text() + ": " + what;
    if (before && after)
      d.text += ": " + *before + " -> " + *after;
    else if (before)
      d.text += " (was " + *before + ")";
    else if (after)
      d.text += ": " + *after;
    // The values are moved out only here because the text above still reads them. The reference d
    // also stays valid only until the next emplace_back on the vector, so nothing in this method
    // may add another difference.
    if (before) d.oldValue = std::move(*before);
    if (after) d.newValue = std::move(*after);
  }

  // Reports one difference for each table flag that changed. From 0x5 to 0x6 with a table that
  // knows 0x1 and 0x2, the first is cleared, the second set, and the unknown 0x4 is equal on both
  // sides and stays silent.
  void CompareFlags(const Place& at, unsigned before, unsigned after, std::span<const Flag> table) {
    unsigned known = 0;
    for (const Flag& flag : table) {
      known |= flag.bit;
      bool was = (before & flag.bit) != 0, is = (after & flag.bit) != 0;
      if (was == is) continue;
      if (is)
        Add(flag.whenSet, at, std::string("now ") + flag.name);
      else
        Add(flag.whenCleared, at, std::string("no longer ") + flag.name);
    }
    // Changes outside the table are gathered into a single difference that shows only the unknown
    // bits, so flags already reported by name don't appear again in the hex values.
    if ((before & ~known) != (after & ~known))
      Add(Class::Compatible, at, "other flags changed", Hex(static_cast<long>(before & ~known)),
          Hex(static_cast<long>(after & ~known)));
  }

  void CompareDoc(const Place& at, const FullDoc& before, const FullDoc& after) {
    // Documentation, help files and help contexts play no part in a call, so everything here is
    // cosmetic. The same method serves the library, types, functions and variables; only the Place
    // differs.
    if (before.docString != after.docString)
      Add(Class::Cosmetic, at, "documentation changed", IdlString(before.docString), IdlString(after.docString));
    if (before.helpFile != after.helpFile)
      Add(Class::Cosmetic, at, "help file changed", IdlString(before.helpFile), IdlString(after.helpFile));
    if (before.helpContext != after.helpContext)
      Add(Class::Cosmetic, at, "help context changed", std::to_string(before.helpContext),
          std::to_string(after.helpContext));
    if (before.helpStringContext != after.helpStringContext)
      Add(Class::Cosmetic, at, "help string context changed", std::to_string(before.helpStringContext),
          std::to_string(after.helpStringContext));
  }

  // Custom data, matched by its GUID.
  void CompareCustom(const Place& at, const FullCustomData& before, const FullCustomData& after) {
    if (before.empty() && after.empty()) return;
    KeyMap<size_t> byGuid;
    for (size_t j = 0; j < after.size(); ++j) byGuid.emplace(Key{after[j].guid, {}, 0}, j);
    std::vector<char> taken(after.size());
    for (const FullCustom& item : before) {
      auto found = byGuid.find(Key{item.guid, {}, 0});
      if (found == byGuid.end()) {
        Add(Class::Cosmetic, at, "custom data " + Braced(item.guid) + " removed", ValueText(item.value));
        continue;
      }
      // Marks the item as seen even when its value changed, otherwise the loop below would also
      // report it as added. The comparison includes the variant type, so the same number held in
      // another type counts as changed.
      taken[found->second] = 1;
      const FullValue& now = after[found->second].value;
      if (!SameTypedValue(item.value, now))
        Add(Class::Cosmetic, at, "custom data " + Braced(item.guid) + " changed", ValueText(item.value),
            ValueText(now));
    }
    for (size_t j = 0; j < after.size(); ++j)
      if (!taken[j])
        Add(Class::Cosmetic, at, "custom data " + Braced(after[j].guid) + " added", std::nullopt,
            ValueText(after[j].value));
  }

  void CompareLibrary() {
    Place lib;
    lib.label = "library " + a_.name;
    if (!IsEqualGUID(a_.guid, b_.guid))
      Add(Class::Breaking, lib, "its LIBID changed (a new identity; its types are compared by the old one's)",
          Braced(a_.guid), Braced(b_.guid));
    if (a_.name != b_.name) Add(Class::Cosmetic, lib, "renamed", a_.name, b_.name);
    const std::string va = FormattedText("%u.%u", a_.majorVersion, a_.minorVersion);
    const std::string vb = FormattedText("%u.%u", b_.majorVersion, b_.minorVersion);
    if (a_.majorVersion != b_.majorVersion)
      Add(Class::Breaking, lib, "its major version changed (programs ask for the old one)", va, vb);
    else if (b_.minorVersion > a_.minorVersion)
      Add(Class::Compatible, lib, "its minor version was raised", va, vb);
    else if (b_.minorVersion < a_.minorVersion)
      Add(Class::Breaking, lib, "its minor version was lowered (programs ask for at least the old one)", va, vb);
    if (a_.lcid != b_.lcid) Add(Class::Compatible, lib, "its locale changed", Hex(a_.lcid), Hex(b_.lcid));
    if (a_.sysKind != b_.sysKind)
      Add(Class::Breaking, lib, "its platform changed", PlatformName(a_.sysKind), PlatformName(b_.sysKind));
    CompareFlags(lib, a_.flags, b_.flags, kLibraryFlags);
    CompareDoc(lib, a_.doc, b_.doc);
    CompareCustom(lib, a_.custom, b_.custom);
    if (a_.helpStringDll != b_.helpStringDll)
      Add(Class::Cosmetic, lib, "help string DLL changed", IdlString(a_.helpStringDll), IdlString(b_.helpStringDll));
  }

  void CompareTypes() {
    KeyMap<size_t> byKey;
    byKey.reserve(b_.types.size());
    for (size_t j = 0; j < b_.types.size(); ++j) byKey.emplace(TypeKey(b_.types[j]), j);
    // What finds a type whose GUID changed, made when the first type with a GUID is missed.
    KeyMap<size_t> byName, oldKeys;
    // Fills both maps on the first call and returns at once on later ones, with a non-empty byName
    // as the sign that it ran. The test for no new types is needed because byName would then stay
    // empty and oldKeys would be refilled on each miss.
    auto missed = [&] {
      if (!byName.empty() || b_.types.empty()) return;
      for (size_t j = 0; j < b_.types.size(); ++j) byName.emplace(NameKey(b_.types[j].name), j);
      for (size_t i = 0; i < a_.types.size(); ++i) oldKeys.emplace(TypeKey(a_.types[i]), i);
    };

    std::vector<char> taken(b_.types.size());
    for (const FullTypeInfo& type : a_.types) {
      if (auto found = byKey.find(TypeKey(type)); found != byKey.end() && !taken[found->second]) {
        taken[found->second] = 1;
        CompareType(type, b_.types[found->second]);
        continue;
      }
      const Place at = TypePlace(type.name);
      // A type of the same name whose identity the old library doesn't know: this one, anew.
      if (!IsNullGuid(type.guid)) missed();
      // The name key leaves the kind out, so an interface that came back as a dispinterface under
      // the same name is still recognised. For a type without a GUID the name was already part of
      // its key, so it takes no part in this search.
      if (auto same = byName.find(NameKey(type.name));
          !IsNullGuid(type.guid) && same != byName.end() && !taken[same->second]) {
        const FullTypeInfo& now = b_.types[same->second];
        // The new GUID must be unknown to the old library, or the type is another old one that
        // took this name. With old A (g1) and B (g2) and new A (g2), A is reported as removed, and
        // B pairs by g2 and is reported as renamed to A.
        if (!IsNullGuid(now.guid) && !oldKeys.count(TypeKey(now))) {
          taken[same->second] = 1;
          Add(Class::Breaking, at,
              std::string("its GUID changed (a new identity: the ") + KindName(now.kind) + " " + now.name + ")",
              Braced(type.guid), Braced(now.guid));
          // A new identity is breaking as a whole, so the two types' members aren't compared.
          continue;
        }
      }
      Add(Class::Breaking, at, std::string("the ") + KindName(type.kind) + " is removed", GuidValue(type.guid));
    }
    // What no old type claimed is new. An added type is compatible because no existing program
    // refers to it.
    for (size_t j = 0; j < b_.types.size(); ++j) {
      if (taken[j]) continue;
      const FullTypeInfo& type = b_.types[j];
      Add(Class::Compatible, TypePlace(type.name), std::string("a new ") + KindName(type.kind), std::nullopt,
          GuidValue(type.guid));
    }
  }

  void CompareType(const FullTypeInfo& a, const FullTypeInfo& b) {
    Place at = TypePlace(a.name);
    if (a.name != b.name) Add(Class::Cosmetic, at, "renamed", a.name, b.name);
    if (a.kind != b.kind) {
      Add(Class::Breaking, at, "its kind changed", KindName(a.kind), KindName(b.kind));
      return;
    }
    if (a.majorVersion != b.majorVersion || a.minorVersion != b.minorVersion)
      Add(Class::Compatible, at, "its version changed", FormattedText("%u.%u", a.majorVersion, a.minorVersion),
          FormattedText("%u.%u", b.majorVersion, b.minorVersion));
    CompareFlags(at, a.flags, b.flags, kTypeFlags);
    CompareDoc(at, a.doc, b.doc);
    CompareCustom(at, a.view.custom, b.view.custom);
    switch (a.kind) {
      case TKIND_RECORD:
      case TKIND_UNION:
        // A layout follows the platform's pointer size: only one platform's two layouts compare.
        if (samePlatform_ && a.instanceSize != b.instanceSize)
          Add(Class::Breaking, at, "its size changed", std::to_string(a.instanceSize), std::to_string(b.instanceSize));
        if (samePlatform_ && a.alignment != b.alignment)
          Add(Class::Breaking, at, "its alignment changed", std::to_string(a.alignment), std::to_string(b.alignment));
        CompareVars(at, a, b);
        break;
      case TKIND_ENUM: CompareVars(at, a, b); break;
      case TKIND_MODULE:
        CompareFuncs(at, a.view.funcs, b.view.funcs, Calls::Module);
        CompareVars(at, a, b);
        break;
      case TKIND_INTERFACE: CompareVtable(at, a.view, b.view, Calls::Vtable); break;
      case TKIND_DISPATCH:
        // A dual interface is compared on its vtable view, which has every method the
        // dispatch view has, with its slot; a vanished vtable is the flag's breaking change.
        if (a.hasDualInterface && b.hasDualInterface) {
          CompareCustom(at, a.dualInterface.custom, b.dualInterface.custom);
          CompareVtable(at, a.dualInterface, b.dualInterface, Calls::Dual);
        } else {
          CompareFuncs(at, a.view.funcs, b.view.funcs, Calls::Dispatch);
          CompareVars(at, a, b);
        }
        break;
      case TKIND_COCLASS: CompareCoclass(at, a.view, b.view); break;
      case TKIND_ALIAS:
        if (!SameType(a.aliased, b.aliased))
          Add(Class::Breaking, at, "it aliases another type", TypeText(a.aliased), TypeText(b.aliased));
        break;
      default: break;
    }
  }

  void CompareVtable(const Place& at, const FullView& a, const FullView& b, Calls calls) {
    // Only the first implemented type is taken as the base. A base on one side alone is also a
    // change, shown with "(none)" for the missing one.
    const FullTypeRef* baseA = a.impls.empty() ? nullptr : &a.impls[0].ref;
    const FullTypeRef* baseB = b.impls.empty() ? nullptr : &b.impls[0].ref;
    if (!SameRef(baseA, baseB))
      Add(Class::Breaking, at, "its base interface changed", baseA ? RefName(*baseA) : "(none)",
          baseB ? RefName(*baseB) : "(none)");
    CompareFuncs(at, a.funcs, b.funcs, calls);
  }

  // A function's vtable slot: its offset in the pointers of the process that read it.
  static int VtableSlot(const FullFunc& func, const FullLibrary& library) {
    return func.vtableOffset / static_cast<int>(library.readerPointerSize);
  }

  // The key by which a member that lost its name is found again: its vtable slot, or its
  // dispatch id and invoke kind. None for a module's function.
  static std::optional<int64_t> SlotOf(const FullFunc& func, Calls calls, const FullLibrary& library) {
    switch (calls) {
      case Calls::Vtable:
      case Calls::Dual: return VtableSlot(func, library);
      case Calls::Dispatch: return (static_cast<int64_t>(static_cast<uint32_t>(func.memberId)) << 4) | func.invokeKind;
      default: return std::nullopt;
    }
  }

  void CompareFuncs(const Place& at, const std::vector<FullFunc>& a, const std::vector<FullFunc>& b, Calls calls) {
    // Each side's slots in its own reader's pointers.
    const Pairing pairing = PairMembers(
        a, b, [](const FullFunc& func) { return FuncKey(func.name, func.invokeKind); },
        [&](const FullFunc& func) { return SlotOf(func, calls, a_); },
        [&](const FullFunc& func) { return SlotOf(func, calls, b_); });
    int lastSlot = -1;
    for (const FullFunc& func : a) lastSlot = std::max<int>(lastSlot, VtableSlot(func, a_));
    auto placeOf = [&](const FullFunc& func) {
      Place place = at;
      place.member = func.name;
      place.memberText = MemberText(func);
      return place;
    };
    auto hasGet = [&](const std::string& name) {
      return std::any_of(b.begin(), b.end(), [&](const FullFunc& func) {
        return func.invokeKind == INVOKE_PROPERTYGET && func.name == name;
      });
    };

    for (size_t i = 0; i < a.size(); ++i) {
      Place member = placeOf(a[i]);
      if (pairing.match[i] >= 0) {
        const FullFunc& now = b[static_cast<size_t>(pairing.match[i])];
        if (pairing.renamed[i]) {
          if (calls == Calls::Vtable)
            Add(Class::Cosmetic, member, "renamed", a[i].name, now.name);
          else
            Add(Class::Compatible, member, "renamed (callers by name break)", a[i].name, now.name, true);
        }
        CompareFunc(member, a[i], now, calls);
        continue;
      }
      bool losesPut = calls != Calls::Module && a[i].invokeKind != INVOKE_FUNC &&
                      a[i].invokeKind != INVOKE_PROPERTYGET && hasGet(a[i].name);
      Add(Class::Breaking, member, losesPut ? "the property loses its put" : "removed", Prototype(a[i]));
    }
    for (size_t j = 0; j < b.size(); ++j) {
      if (pairing.taken[j]) continue;
      Place member = placeOf(b[j]);
      if (calls == Calls::Vtable || calls == Calls::Dual) {
        if (VtableSlot(b[j], b_) <= lastSlot)
          Add(Class::Breaking, member, "inserted before existing methods", std::nullopt, Prototype(b[j]));
        else
          Add(Class::Extends, member, "added after the last method (implementers break)", std::nullopt,
              Prototype(b[j]));
      } else {
        Add(Class::Compatible, member, "added", std::nullopt, Prototype(b[j]));
      }
    }
  }

  // Gives the value shown for a member that came or went. Parameter flags and default values are
  // left out, so two prototypes can read alike and still differ.
  static std::string Prototype(const FullFunc& func) {
    std::string text = TypeText(func.result) + " " + func.name + "(";
    for (size_t p = 0; p < func.params.size(); ++p) {
      if (p) text += ", ";
      text += TypeText(func.params[p].type);
      if (!func.params[p].name.empty()) text += " " + func.params[p].name;
    }
    return text + ")";
  }

  void CompareFunc(const Place& at, const FullFunc& a, const FullFunc& b, Calls calls) {
    const bool vtable = calls == Calls::Vtable || calls == Calls::Dual;
    if (a.memberId != b.memberId) {
      if (calls == Calls::Dispatch || calls == Calls::Dual)
        Add(Class::Breaking, at, "its dispatch id changed", Hex(a.memberId), Hex(b.memberId));
      else
        Add(Class::Cosmetic, at, "its member id changed", Hex(a.memberId), Hex(b.memberId));
    }
    if (vtable && VtableSlot(a, a_) != VtableSlot(b, b_))
      Add(Class::Breaking, at, "moved to another vtable offset", std::to_string(a.vtableOffset),
          std::to_string(b.vtableOffset));
    if (a.funcKind != b.funcKind && !(IsVirtual(a.funcKind) && IsVirtual(b.funcKind)))
      Add(calls == Calls::Dispatch ? Class::Compatible : Class::Breaking, at, "its function kind changed",
          std::to_string(a.funcKind), std::to_string(b.funcKind));
    if (a.callConv != b.callConv && calls != Calls::Dispatch)
      Add(Class::Breaking, at, "its calling convention changed", std::to_string(a.callConv),
          std::to_string(b.callConv));
    if (!SameType(a.result, b.result))
      Add(Class::Breaking, at,
          a.invokeKind == INVOKE_PROPERTYGET && calls == Calls::Dispatch ? "the property's type changed"
                                                                         : "its return type changed",
          TypeText(a.result), TypeText(b.result));
    if ((a.optionalCount == -1) != (b.optionalCount == -1))
      Add(Class::Breaking, at,
          b.optionalCount == -1 ? "now takes a variable argument list" : "no longer takes a variable argument list");
    CompareParams(at, a, b, calls);
    CompareFlags(at, a.flags, b.flags, kFuncFlags);
    CompareDoc(at, a.doc, b.doc);
    CompareCustom(at, a.custom, b.custom);
    if (calls == Calls::Module && (a.hasEntry != b.hasEntry || a.dllName != b.dllName || a.entryName != b.entryName ||
                                   a.entryOrdinal != b.entryOrdinal))
      Add(Class::Breaking, at, "its entry point changed", EntryText(a), EntryText(b));
  }

  void CompareParams(const Place& at, const FullFunc& a, const FullFunc& b, Calls calls) {
    const size_t common = std::min(a.params.size(), b.params.size());
    // Parameters are paired by position, not by name. Inserting x between a and b thus compares b
    // with x, which may give a rename and a type change, and then reports the last parameter as
    // new.
    for (size_t p = 0; p < common; ++p) {
      const FullParam &x = a.params[p], &y = b.params[p];
      Place param = at;
      param.param = ParamName(x, p);
      if (x.name != y.name) {
        // Named arguments exist only for callers through dispatch, so only there does a rename set
        // byName.
        if (calls == Calls::Vtable || calls == Calls::Module)
          Add(Class::Cosmetic, param, "renamed", x.name, y.name);
        else
          Add(Class::Compatible, param, "renamed (callers that pass it by name break)", x.name, y.name, true);
      }
      if (!SameType(x.type, y.type)) {
        bool property = calls == Calls::Dispatch && a.invokeKind != INVOKE_FUNC;
        Add(Class::Breaking, param, property ? "the property's type changed" : "its type changed", TypeText(x.type),
            TypeText(y.type));
      }
      CompareFlags(param, x.flags, y.flags, kParamFlags);
      CompareCustom(param, x.custom, y.custom);
      // Values are compared only if both sides have one; a default that comes or goes is a matter
      // of the defaultvalue flag. The change is compatible because callers still run, though those
      // that leave the argument out now pass another value.
      if (x.hasDefault && y.hasDefault && !SameTypedValue(x.defaultValue, y.defaultValue))
        Add(Class::Compatible, param, "its default value changed", ValueText(x.defaultValue),
            ValueText(y.defaultValue));
    }
    for (size_t p = common; p < b.params.size(); ++p) {
      Place param = at;
      param.param = ParamName(b.params[p], p);
      const bool optional = (b.params[p].flags & (PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)) != 0;
      // A dispatch caller sends the number of arguments it has, so it may omit a new optional one.
      // A compiled vtable or module call has a fixed argument list, which makes even an optional
      // addition breaking there.
      if (calls == Calls::Dispatch && optional)
        Add(Class::Compatible, param, "a new optional parameter at the end", std::nullopt, TypeText(b.params[p].type));
      else
        Add(Class::Breaking, param, "a new parameter (the parameter count changed)", std::nullopt,
            TypeText(b.params[p].type));
    }
    for (size_t p = common; p < a.params.size(); ++p) {
      Place param = at;
      param.param = ParamName(a.params[p], p);
      Add(Class::Breaking, param, "removed (the parameter count changed)", TypeText(a.params[p].type));
    }
  }

  void CompareVars(const Place& at, const FullTypeInfo& a, const FullTypeInfo& b) {
    const bool dispatch = a.kind == TKIND_DISPATCH;
    // A dispinterface's property is found again by its dispatch id; a field or constant by name alone.
    auto idOf = [dispatch](const FullVar& var) {
      return dispatch ? std::optional<int64_t>(var.memberId) : std::nullopt;
    };
    const Pairing pairing =
        PairMembers(a.vars, b.vars, [](const FullVar& var) { return NameKey(var.name); }, idOf, idOf);
    auto placeOf = [&](const FullVar& var) {
      Place place = at;
      (dispatch ? place.member : place.field) = var.name;
      place.memberText = dispatch ? var.name : "";
      return place;
    };
    for (size_t i = 0; i < a.vars.size(); ++i) {
      Place var = placeOf(a.vars[i]);
      if (pairing.match[i] < 0) {
        Add(Class::Breaking, var, "removed", VarText(a.vars[i]));
        continue;
      }
      const FullVar& now = b.vars[static_cast<size_t>(pairing.match[i])];
      if (pairing.renamed[i])
        Add(Class::Compatible, var, "renamed (callers by name break)", a.vars[i].name, now.name, true);
      CompareVar(var, a.vars[i], now, dispatch);
    }
    for (size_t j = 0; j < b.vars.size(); ++j)
      if (!pairing.taken[j]) Add(Class::Compatible, placeOf(b.vars[j]), "added", std::nullopt, VarText(b.vars[j]));
  }

  static std::string VarText(const FullVar& var) {
    if (var.varKind == VAR_CONST) return var.name + " = " + ValueText(var.value);
    return TypeText(var.type) + " " + var.name;
  }

  void CompareVar(const Place& at, const FullVar& a, const FullVar& b, bool dispatch) {
    if (a.varKind != b.varKind) {
      Add(Class::Breaking, at, "its kind changed", std::to_string(a.varKind), std::to_string(b.varKind));
      return;
    }
    if (a.memberId != b.memberId)
      Add(dispatch ? Class::Breaking : Class::Cosmetic, at,
          dispatch ? "its dispatch id changed" : "its member id changed", Hex(a.memberId), Hex(b.memberId));
    if (a.varKind == VAR_CONST) {
      if (!SameValue(a.value, b.value))
        Add(Class::Breaking, at, "its value changed", ValueText(a.value), ValueText(b.value));
      else if (a.value.vt != b.value.vt)
        Add(Class::Compatible, at, "its value's type changed", std::to_string(a.value.vt), std::to_string(b.value.vt));
      if (!SameType(a.type, b.type))
        Add(Class::Compatible, at, "its declared type changed", TypeText(a.type), TypeText(b.type));
    } else {
      if (!SameType(a.type, b.type))
        Add(Class::Breaking, at, dispatch ? "the property's type changed" : "its type changed", TypeText(a.type),
            TypeText(b.type));
      if (a.varKind == VAR_PERINSTANCE && samePlatform_ && a.offset != b.offset)
        Add(Class::Breaking, at, "its offset changed", std::to_string(a.offset), std::to_string(b.offset));
    }
    const bool losesPut = dispatch && !(a.flags & VARFLAG_FREADONLY) && (b.flags & VARFLAG_FREADONLY);
    if (losesPut) Add(Class::Breaking, at, "the property loses its put (now readonly)");
    const unsigned mask = losesPut ? ~static_cast<unsigned>(VARFLAG_FREADONLY) : ~0u;
    CompareFlags(at, a.flags & mask, b.flags & mask, kVarFlags);
    CompareDoc(at, a.doc, b.doc);
    CompareCustom(at, a.custom, b.custom);
  }

  void CompareCoclass(const Place& at, const FullView& a, const FullView& b) {
    KeyMap<size_t> byKey;
    byKey.reserve(b.impls.size());
    for (size_t j = 0; j < b.impls.size(); ++j) byKey.emplace(RefKey(b.impls[j].ref), j);
    std::vector<char> taken(b.impls.size());
    for (const FullImpl& impl : a.impls) {
      Place member = at;
      member.member = member.memberText = RefName(impl.ref);
      auto found = byKey.find(RefKey(impl.ref));
      // An interface counts as removed if its key is missing or an earlier entry has already
      // claimed the match, so listing it twice in the old coclass needs two new entries.
      if (found == byKey.end() || taken[found->second]) {
        Add(Class::Breaking, member, "an interface removed from the coclass", RefName(impl.ref));
        continue;
      }
      taken[found->second] = 1;
      // The default flag is left out here because the loop at the end compares the defaults as a
      // whole. Moving [default] from one interface to another then gives one breaking difference
      // instead of two flag changes as well.
      const unsigned mask = ~static_cast<unsigned>(IMPLTYPEFLAG_FDEFAULT);
      CompareFlags(member, impl.flags & mask, b.impls[found->second].flags & mask, kImplFlags);
      CompareCustom(member, impl.custom, b.impls[found->second].custom);
    }
    for (size_t j = 0; j < b.impls.size(); ++j) {
      if (taken[j]) continue;
      Place member = at;
      member.member = member.memberText = RefName(b.impls[j].ref);
      Add(Class::Compatible, member, "a new interface on the coclass", std::nullopt, RefName(b.impls[j].ref));
    }
    // Runs once for the plain default and once for the event source. A default that appears or
    // disappears is also breaking, since SameRef treats a null on one side as different.
    for (bool source : {false, true}) {
      const FullTypeRef* was = DefaultOf(a, source);
      const FullTypeRef* is = DefaultOf(b, source);
      if (!SameRef(was, is))
        Add(Class::Breaking, at, source ? "its [default, source] interface changed" : "its [default] interface changed",
            was ? RefName(*was) : "(none)", is ? RefName(*is) : "(none)");
    }
  }

  const FullLibrary& a_;
  const FullLibrary& b_;
  std::vector<CompatDifference>& out_;
  bool samePlatform_;  // a win32 and a win64 build lay out records each for its own pointers
};

}  // namespace

const char* CompatClassName(CompatClass kind) {
  switch (kind) {
    case CompatClass::Breaking: return "breaking";
    case CompatClass::Extends: return "extends";
    case CompatClass::Compatible: return "compatible";
    default: return "cosmetic";
  }
}

// The result lists the library's own differences first, then the old types in their order with all
// of their changes, and last the new types. It is empty if nothing differs.
std::vector<CompatDifference> CompatibilityDifferences(const FullLibrary& older, const FullLibrary& newer) {
  std::vector<CompatDifference> differences;
  LibraryComparer(older, newer, differences).Run();
  return differences;
}
